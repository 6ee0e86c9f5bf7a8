// Where the stand-in keeps what has no file of its own on an appliance.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>
#include <vector>

namespace standin {

/// JSON values by key, one file each under /var/lib/standin. A lookup costs the same however many there are, and what
/// one process puts the next one gets.
class Table {
public:
    explicit constexpr Table(const char* name) : _name(name) {}

    bool has(std::string_view key) const;
    /// Null when the key is absent.
    Json::Value get(std::string_view key) const;
    /// False, with the platform error set, when the value cannot be stored.
    bool put(std::string_view key, const Json::Value& value) const;
    /// False when the key was absent.
    bool erase(std::string_view key) const;
    /// Sorted.
    std::vector<std::string> keys() const;

private:
    std::string _folder() const;
    std::string _path(std::string_view key) const;

    const char* _name;
};

/// Plain settings, named as "area.setting".
inline constexpr Table kSettings{"settings"};

/// The body of a plain getter and of its setter: 0, or -1 with the platform error set. A setting that was never
/// stored is kErrNotFound.
int getSetting(const char* name, int* value);
int getSetting(const char* name, char* buffer, size_t size);
int setSetting(const char* name, const Json::Value& value);

}  // namespace standin
