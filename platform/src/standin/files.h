// File and text routines that the whole stand-in uses.
#pragma once

#include <json/value.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qorv/strings.h>

namespace standin {

std::optional<std::string> readFile(const std::string& path);
/// Replaces the file in one step and makes missing folders. A file that exists keeps its mode.
bool writeFile(const std::string& path, std::string_view content, mode_t mode = 0644);
bool appendToFile(const std::string& path, std::string_view content);

/// Holds the named lock, against all other processes, for as long as it lives.
class Lock {
public:
    explicit Lock(const std::string& name, bool wait = true);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    bool isHeld() const { return _isHeld; }

private:
    int _fd;
    bool _isHeld;
};

std::string toText(const Json::Value& value);
/// Null for a text that is not JSON.
Json::Value parseJson(std::string_view text);

/// Hands a text to a caller's buffer. False, with the text cut, when it does not fit.
bool copyOut(std::string_view text, char* buffer, size_t size);
/// A copy that the caller frees.
char* copyOf(std::string_view text);
/// Appends the texts to a caller's list and gives their number, or -1.
int pushAll(const std::vector<std::string>& texts, BRIKSZLIST** list);
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string_view trim(std::string_view text);
/// The form of a text in which letter case makes no difference.
std::string foldCase(std::string_view text);
std::string randomId();

}  // namespace standin
