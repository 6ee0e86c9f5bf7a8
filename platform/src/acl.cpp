#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <qorv/acl.h>
#include <qorv/system.h>
#include <qorv/volume.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/share.h>
#include <standin/store.h>

using namespace standin;
using namespace std::literals;

struct QORVACL {
    std::string entries;
};

namespace {

constexpr char kArchive[] = "acl.archive";
constexpr char kEntries[] = "acl.entries";
constexpr char kMaxCount[] = "acl.max_count";
constexpr int kDefaultMaxCount = 200;

// JSON holds text only, so the bytes are kept as hex digits.
int storeEntries(const char* path, std::string_view bytes) {
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return setFolderAttribute(path, kEntries, hex.c_str());
}

// A raw ACL here is words separated by blanks. A word that holds a colon is an entry, WHO:RIGHTS, where WHO is a
// user's name, "@" and a group's name, or "uid:" or "gid:" and an id; the other words (the version and flags that
// lead) are the platform's own.
struct Entry {
    QORVACE ace{};
    std::string name;
};

bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

std::optional<Entry> entryOf(std::string_view word) {
    if (std::ranges::any_of(word, isControl)) {
        return std::nullopt;
    }
    Entry entry;
    const bool byId = word.starts_with("uid:") || word.starts_with("gid:");
    entry.ace.isGroup = word.starts_with('@') || word.starts_with("gid:");
    const std::string_view who = word.substr(byId ? 4 : entry.ace.isGroup ? 1 : 0);
    const std::string_view named = who.substr(0, who.find(':'));
    if (named.empty()) {
        return std::nullopt;
    }
    if (byId) {
        const auto [end, error] = std::from_chars(named.data(), named.data() + named.size(), entry.ace.id);
        if (error != std::errc() || end != named.data() + named.size()) {
            return std::nullopt;
        }
        entry.ace.byId = 1;
    } else {
        entry.name = named;
    }
    return entry;
}

}  // namespace

int QORVACLIsSupport(const char* path, int /*fd*/, int /*mode*/) {
    const Call call(__func__, path);
    QORVVOLInfo volume{};
    return BRIKCSupportGet("support_qorvacl") && QORVMountVolInfoGet(path, &volume) == 0 &&
           (volume.fsType == FsType::Ext4 || volume.fsType == FsType::Btrfs);
}

int QORVACLArchiveGet(const char* path, int /*fd*/, int* bits) {
    PLATFORM_CALL(-1, path);
    const auto stored = folderAttribute(path, kArchive);
    if (!stored) {
        return -1;
    }
    *bits = stored->asInt();
    return 0;
}

int QORVACLArchiveSet(const char* path, int /*fd*/, int bits) {
    PLATFORM_CALL(-1, path, bits);
    return setFolderAttribute(path, kArchive, bits);
}

int QORVACLRawGetFromEA(const char* path, int /*fd*/, int /*mode*/, char** bytes, int* size) {
    PLATFORM_CALL(-1, path);
    const auto stored = folderAttribute(path, kEntries);
    if (!stored) {
        return -1;
    }
    const std::string hex = stored->asString();
    *size = static_cast<int>(hex.size() / 2);
    if (hex.empty()) {
        return 0;
    }
    *bytes = copyOf(hex);
    sodium_hex2bin(reinterpret_cast<unsigned char*>(*bytes), *size, hex.data(), hex.size(), nullptr, nullptr, nullptr);
    return 1;
}

int QORVACLRawSetToEA(const char* path, int /*fd*/, const char* bytes, int size) {
    PLATFORM_CALL(-1, path, size);
    return size < 0 ? fail(kErrBadArgument) : storeEntries(path, {bytes, static_cast<size_t>(size)});
}

int QORVACLRawFilter(const char* bytes, int size, QORVACEFilter keep, void* context, char** kept, int* keptSize) {
    PLATFORM_CALL(-1, size);
    if (size < 0) {
        return fail(kErrBadArgument);
    }
    const std::string_view raw(bytes, size);
    std::string result;
    bool isFirst = true;
    for (size_t start = 0; start <= raw.size();) {
        const size_t end = std::min(raw.find(' ', start), raw.size());
        const std::string_view word = raw.substr(start, end - start);
        start = end + 1;
        int verdict = 1;
        if (word.find(':') != std::string_view::npos) {
            auto entry = entryOf(word);
            if (!entry) {
                return fail(kErrBadArgument);
            }
            entry->ace.name = entry->ace.byId ? nullptr : entry->name.c_str();
            verdict = keep(&entry->ace, context);
        }
        if (verdict < 0) {
            return fail(kErrBadArgument);
        }
        if (verdict > 0) {
            result.append(isFirst ? "" : " ").append(word);
            isFirst = false;
        }
    }
    // The leading words may hold NUL bytes.
    *kept = static_cast<char*>(malloc(result.size() + 1));
    memcpy(*kept, result.c_str(), result.size() + 1);
    *keptSize = static_cast<int>(result.size());
    return 0;
}

QORVACL* QORVACLAlloc(int entries) {
    PLATFORM_CALL(nullptr, entries);
    return new QORVACL;
}

void QORVACLFree(QORVACL* acl) {
    delete acl;
}

int QORVACLSet(const char* path, int /*fd*/, const QORVACL* acl) {
    PLATFORM_CALL(-1, path);
    return storeEntries(path, acl->entries);
}

int QORVShareDefaultAclSet(const _tag_QORVSHARE* share) {
    PLATFORM_CALL(-1, share->name);
    constexpr int kHasAclOfItsOwn = 0x18;
    return QORVACLArchiveSet(share->path, kByPath, kHasAclOfItsOwn) < 0
               ? -1
               : storeEntries(share->path, "\2\0 @administrators:full"sv);
}

int QORVACLGetMaxACECount() {
    const Json::Value stored = kSettings.get(kMaxCount);
    return stored.isNull() ? kDefaultMaxCount : stored.asInt();
}

int QORVACLSetMaxACECount(int count) {
    PLATFORM_CALL(-1, count);
    return count > 0 ? setSetting(kMaxCount, count) : fail(kErrBadArgument);
}
