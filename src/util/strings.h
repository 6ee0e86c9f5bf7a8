// Texts, numbers in texts, and the platform's string containers.
//
// Running out of memory is the one failure that is thrown, here as in the standard library; the exported function
// that is running turns it into its failure result.
#pragma once

#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <qorv/strings.h>

#include "util/log.h"
#include "util/owned.h"

namespace confbkp {

inline const char* orEmpty(const char* text) {
    return text ? text : "";
}

/// The whole text as a decimal number of that type. Nothing for NULL, other characters, or a number out of range.
template <class Number>
std::optional<Number> parseNumber(const char* text) {
    const std::string_view digits = orEmpty(text);
    Number number{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return error == std::errc() && end == digits.data() + digits.size() ? std::optional(number) : std::nullopt;
}

/// The number that the text begins with, after blanks; 0 for NULL and when there is none. For the platform's own texts.
long long leadingNumber(const char* text);
/// The same, held within the range of an int.
int leadingInt(const char* text);

/// A number from a backup, read as the platform's readers read it (strtol in base 10): blanks and a sign may lead, the
/// leading digits count, a text without digits reads as 0, and a number past the range is held at its end. Text after
/// the digits is passed over with a log line that names what the number is (as "FTP_port"), never the text, which
/// may be a secret that stands in the wrong row.
long long storedNumber(const char* text, const char* what, Where where = Where());
/// The same, held within the range of an int.
int storedInt(const char* text, const char* what, Where where = Where());

/// The pieces between the separators, empty ones included.
std::vector<std::string> split(std::string_view text, char separator);
std::string join(const std::vector<std::string>& items, std::string_view separator);

/// Frees a record's text and replaces it by a copy of value.
void assignText(char*& field, std::string_view value);
/// Copies value into a record's buffer, cut to fit.
void assignText(std::span<char> field, std::string_view value);
/// Frees a record's text and clears the pointer.
void releaseText(char*& field);

/// The items of a platform list; none for NULL.
std::span<const char* const> itemsOf(const BRIKSZLIST* list);
bool contains(const BRIKSZLIST* list, const char* text);

/// Owns a platform list.
class StringList {
public:
    explicit StringList(Where where = Where());

    BRIKSZLIST* get() const { return _list.get(); }
    /// For a call that appends to the list.
    auto out() { return outPtr(_list); }
    BRIKSZLIST* release() { return _list.release(); }

    void push(const std::string& text, Where where = Where());
    auto begin() const { return itemsOf(get()).begin(); }
    auto end() const { return itemsOf(get()).end(); }
    size_t size() const { return itemsOf(get()).size(); }
    bool empty() const { return size() == 0; }

private:
    Owned<BRIKSZLIST, BRIKCSzListFree> _list;
};

/// Owns a platform hash.
class StringHash {
public:
    explicit StringHash(Where where = Where());

    BRIKSZHASH* get() const { return _hash.get(); }
    /// For a call that adds to the hash.
    auto out() { return outPtr(_hash); }

    void set(const std::string& key, const std::string& value, Where where = Where());
    /// NULL when the key is absent.
    const char* find(const std::string& key) const;
    StringList keys(Where where = Where()) const;

private:
    Owned<BRIKSZHASH, BRIKCSzHashFree> _hash;
};

}  // namespace confbkp
