#include <sodium.h>

#include <qorv/acl.h>
#include <qorv/system.h>
#include <qorv/volume.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/share.h>
#include <standin/store.h>

using namespace standin;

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
               : storeEntries(share->path, "group:administrators:allow:all");
}

int QORVACLGetMaxACECount() {
    const Json::Value stored = kSettings.get(kMaxCount);
    return stored.isNull() ? kDefaultMaxCount : stored.asInt();
}

int QORVACLSetMaxACECount(int count) {
    PLATFORM_CALL(-1, count);
    return count > 0 ? setSetting(kMaxCount, count) : fail(kErrBadArgument);
}
