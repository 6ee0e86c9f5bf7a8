/*
 * Reads numbers from the start of texts, splits, joins and copies texts, and wraps the platform's
 * string list and hash. Text that is no clean number still gives a value, while a failed copy or
 * container call throws std::bad_alloc. The functions that replace or release a char* field call
 * free() on it, so it must hold NULL or malloc() memory.
 */
#include "util/strings.h"

#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/split.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace confbkp {
namespace {

constexpr int kInitialCapacity = 1024;

void throwUnless(bool succeeded, const char* call, Where where) {
    if (!succeeded) {
        LOG_PLATFORM_ERROR_AT(where, "%s() failed", call);
        throw std::bad_alloc();
    }
}

}  // namespace

long long leadingNumber(const char* text) {
    return std::strtoll(orEmpty(text), nullptr, 10);
}

// Clamped before the cast, so "3000000000" gives 2147483647 and not a wrapped negative number.
int leadingInt(const char* text) {
    return static_cast<int>(std::clamp<long long>(leadingNumber(text), INT_MIN, INT_MAX));
}

// "21x" gives 21 and a log line; "x" gives 0 without one.
long long storedNumber(const char* text, const char* what, Where where) {
    const char* digits = orEmpty(text);
    char* end = nullptr;
    const long long number = std::strtoll(digits, &end, 10);
    // Where no digits are read, strtoll points at the start: that text is no trailing text, it reads as 0.
    if (end != digits && *end != '\0') {
        LOG_ERROR_AT(where, "%s has other text after its digits; its leading digits [%lld] are taken", what, number);
    }
    return number;
}

int storedInt(const char* text, const char* what, Where where) {
    return static_cast<int>(std::clamp<long long>(storedNumber(text, what, where), INT_MIN, INT_MAX));
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    // Adjacent separators are not merged: "a,,b" gives three pieces.
    boost::algorithm::split(pieces, text, [separator](char c) { return c == separator; });
    return pieces;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    return boost::algorithm::join(items, separator);
}

void assignText(char*& field, std::string_view value) {
    // Copied before the old text is freed, so value may point into field, and field keeps its text
    // when memory runs out. strndup() stops at a NUL byte within value.
    char* copy = strndup(value.empty() ? "" : value.data(), value.size());
    if (!copy) {
        throw std::bad_alloc();
    }
    std::free(std::exchange(field, copy));
}

void assignText(std::span<char> field, std::string_view value) {
    if (!field.empty()) {
        // copy() returns the number of bytes written, which is where the terminator goes: a field
        // of 4 takes "abc" from "abcdef" and the NUL at 3.
        field[value.copy(field.data(), field.size() - 1)] = '\0';
    }
}

void releaseText(char*& field) {
    std::free(std::exchange(field, nullptr));
}

std::span<const char* const> itemsOf(const BRIKSZLIST* list) {
    return list ? std::span<const char* const>(list->pszItem, list->nItem) : std::span<const char* const>();
}

bool contains(const BRIKSZLIST* list, const char* text) {
    // The answer is a position, so 0 is a hit too.
    return list && text && BRIKCSzListFind(list, text) >= 0;
}

StringList::StringList(Where where) : _list(BRIKCSzListAlloc(kInitialCapacity)) {
    throwUnless(_list != nullptr, "BRIKCSzListAlloc", where);
}

void StringList::push(const std::string& text, Where where) {
    throwUnless(BRIKCSzListPush(out(), text.c_str()) >= 0, "BRIKCSzListPush", where);
}

StringHash::StringHash(Where where) : _hash(BRIKCSzHashAlloc(kInitialCapacity)) {
    throwUnless(_hash != nullptr, "BRIKCSzHashAlloc", where);
}

void StringHash::set(const std::string& key, const std::string& value, Where where) {
    throwUnless(BRIKCSzHashSetValue(out(), key.c_str(), value.c_str()) >= 0, "BRIKCSzHashSetValue", where);
}

const char* StringHash::find(const std::string& key) const {
    return BRIKCSzHashGetValue(get(), key.c_str());
}

StringList StringHash::keys(Where where) const {
    StringList list(where);
    throwUnless(BRIKCSzHashEnumKey(get(), list.out()) >= 0, "BRIKCSzHashEnumKey", where);
    return list;
}

}  // namespace confbkp
