#include <unicase.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include <qorv/strings.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/hash.h>

using namespace standin;

namespace {

std::span<char*> itemsOf(const BRIKSZLIST* list) {
    return list ? std::span(list->pszItem, list->nItem) : std::span<char*>();
}

template <class Predicate>
int indexOf(const BRIKSZLIST* list, Predicate matches) {
    const auto items = itemsOf(list);
    const auto found = std::ranges::find_if(items, matches);
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

}  // namespace

BRIKSZLIST* BRIKCSzListAlloc(int /*capacity*/) {
    PLATFORM_CALL(nullptr);
    return new BRIKSZLIST{};
}

void BRIKCSzListFree(BRIKSZLIST* list) {
    if (list) {
        std::ranges::for_each(itemsOf(list), free);
        delete[] list->pszItem;
        delete list;
    }
}

int BRIKCSzListPush(BRIKSZLIST** list, const char* text) {
    PLATFORM_CALL(-1);
    if (!list || !*list || !text) {
        return fail(kErrBadArgument);
    }
    BRIKSZLIST& target = **list;
    if (target.nItem == target.nAlloc) {
        target.nAlloc = 2 * target.nAlloc + 8;
        auto** grown = new char*[target.nAlloc];
        std::ranges::copy(itemsOf(&target), grown);
        delete[] std::exchange(target.pszItem, grown);
    }
    target.pszItem[target.nItem] = copyOf(text);
    return target.nItem++;
}

const char* BRIKCSzListGet(const BRIKSZLIST* list, int index) {
    return list && index >= 0 && index < list->nItem ? list->pszItem[index] : nullptr;
}

int BRIKCSzListFind(const BRIKSZLIST* list, const char* text) {
    return text ? indexOf(list, [text](const char* item) { return std::strcmp(item, text) == 0; }) : -1;
}

int BRIKCSzListCaseFind(const BRIKSZLIST* list, const char* text) {
    return text ? indexOf(list, [folded = foldCase(text)](const char* item) { return foldCase(item) == folded; }) : -1;
}

void BRIKCSzListSortItems(BRIKSZLIST* list, int order) {
    const auto items = itemsOf(list);
    std::vector<std::pair<std::string, char*>> keyed;
    for (char* item : items) {
        keyed.emplace_back(order == kSortIgnoringCase ? foldCase(item) : item, item);
    }
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, char*>::first);
    std::ranges::transform(keyed, items.begin(), &std::pair<std::string, char*>::second);
}

int BRIKCSzListRemove(BRIKSZLIST* list, int index) {
    PLATFORM_CALL(0);
    if (!BRIKCSzListGet(list, index)) {
        return fail(kErrBadArgument, 0);
    }
    free(list->pszItem[index]);
    std::shift_left(list->pszItem + index, list->pszItem + list->nItem--, 1);
    return 1;
}

BRIKSZHASH* BRIKCSzHashAlloc(int /*capacity*/) {
    PLATFORM_CALL(nullptr);
    return new BRIKSZHASH;
}

void BRIKCSzHashFree(BRIKSZHASH* hash) {
    delete hash;
}

int BRIKCSzHashSetValue(BRIKSZHASH** hash, const char* key, const char* value) {
    PLATFORM_CALL(-1);
    if (!hash || !*hash || !key || !value) {
        return fail(kErrBadArgument);
    }
    (*hash)->pairs[key] = value;
    return 0;
}

const char* BRIKCSzHashGetValue(const BRIKSZHASH* hash, const char* key) {
    if (!hash || !key) {
        return nullptr;
    }
    const auto found = hash->pairs.find(key);
    return found == hash->pairs.end() ? nullptr : found->second.c_str();
}

int BRIKCSzHashEnumKey(const BRIKSZHASH* hash, BRIKSZLIST** keys) {
    PLATFORM_CALL(-1);
    if (!hash) {
        return fail(kErrBadArgument);
    }
    const auto pushed = [keys](const auto& pair) { return BRIKCSzListPush(keys, pair.first.c_str()) >= 0; };
    return std::ranges::all_of(hash->pairs, pushed) ? BRIKCSzHashPairNum(hash) : -1;
}

int BRIKCSzHashPairNum(const BRIKSZHASH* hash) {
    return hash ? static_cast<int>(hash->pairs.size()) : 0;
}

int BRIKCStrSep(const char* text, const char* separator, BRIKSZLIST** list) {
    PLATFORM_CALL(-1);
    return text && separator && *separator ? pushAll(split(text, separator), list) : fail(kErrBadArgument);
}

int BRIKCStrJoin(const char* const* items, int count, const char* separator, char** out, size_t* size) {
    PLATFORM_CALL(-1);
    if (!separator || !out || !size) {
        return fail(kErrBadArgument);
    }
    std::string joined;
    for (int i = 0; i < count; ++i) {
        joined.append(i > 0 ? separator : "").append(items[i]);
    }
    *out = copyOf(joined);
    *size = joined.size() + 1;
    return 0;
}

char* BRIKCStrTrimSpace(char* text, int /*flags*/) {
    PLATFORM_CALL(nullptr);
    if (!text) {
        return fail(kErrBadArgument, nullptr);
    }
    const std::string trimmed(trim(text));
    copyOut(trimmed, text, trimmed.size() + 1);
    return text;
}

int BRIKCUnicodeUTF8StrCountChar(const char* text) {
    const auto startsCharacter = [](unsigned char byte) { return (byte & 0xC0) != 0x80; };
    return static_cast<int>(std::ranges::count_if(std::string_view(text), startsCharacter));
}

int BRIKCUnicodeUTF8StrUpper(const char* text, char* out, size_t size) {
    PLATFORM_CALL(-1);
    size_t length = 0;
    const std::unique_ptr<uint8_t, decltype(&free)> upper(
        u8_toupper(reinterpret_cast<const uint8_t*>(text), std::strlen(text), nullptr, nullptr, nullptr, &length),
        free);
    return upper && copyOut({reinterpret_cast<const char*>(upper.get()), length}, out, size) ? 0
                                                                                             : fail(kErrBadArgument);
}

int BRIKCUnicodeUTF8StrCaseCmp(const char* left, const char* right) {
    return foldCase(left).compare(foldCase(right));
}
