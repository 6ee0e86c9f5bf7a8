// String lists, string hashes and text functions. Unless said otherwise, a negative result is a failure.
#pragma once

#include <cstddef>

/// A growable list of texts. The list owns its items.
struct BRIKSZLIST {
    int nAlloc;
    int nItem;
    char** pszItem;
};

/// A map from text to text. The hash owns its keys and values.
struct BRIKSZHASH;

/// Orders for BRIKCSzListSortItems.
inline constexpr int kSortExact = 1;
inline constexpr int kSortIgnoringCase = 16;

extern "C" {

BRIKSZLIST* BRIKCSzListAlloc(int capacity);
void BRIKCSzListFree(BRIKSZLIST* list);
/// Appends a copy of the text; the list may move.
int BRIKCSzListPush(BRIKSZLIST** list, const char* text);
/// NULL for an index outside the list.
const char* BRIKCSzListGet(const BRIKSZLIST* list, int index);
/// The index of the first equal item, negative when there is none.
int BRIKCSzListFind(const BRIKSZLIST* list, const char* text);
int BRIKCSzListCaseFind(const BRIKSZLIST* list, const char* text);
void BRIKCSzListSortItems(BRIKSZLIST* list, int order);
/// 0 on failure.
int BRIKCSzListRemove(BRIKSZLIST* list, int index);

BRIKSZHASH* BRIKCSzHashAlloc(int capacity);
void BRIKCSzHashFree(BRIKSZHASH* hash);
/// Adds or replaces a pair; the hash may move.
int BRIKCSzHashSetValue(BRIKSZHASH** hash, const char* key, const char* value);
/// NULL when the hash lacks the key.
const char* BRIKCSzHashGetValue(const BRIKSZHASH* hash, const char* key);
/// Appends every key to the list and gives their number.
int BRIKCSzHashEnumKey(const BRIKSZHASH* hash, BRIKSZLIST** keys);
int BRIKCSzHashPairNum(const BRIKSZHASH* hash);

/// Appends the pieces between the separators, empty ones left out, and gives their number.
int BRIKCStrSep(const char* text, const char* separator, BRIKSZLIST** list);
/// Joins the items into a new text in *out, which the caller frees; *size receives its size.
int BRIKCStrJoin(const char* const* items, int count, const char* separator, char** out, size_t* size);
/// Removes white space from both ends, in place; NULL on failure.
char* BRIKCStrTrimSpace(char* text, int flags);

int BRIKCUnicodeUTF8StrCountChar(const char* text);
int BRIKCUnicodeUTF8StrUpper(const char* text, char* out, size_t size);
/// Orders two texts as strcmp does, without regard to letter case.
int BRIKCUnicodeUTF8StrCaseCmp(const char* left, const char* right);
}
