#include <unistd.h>

#include <cerrno>

#include <qorv/filesystem.h>
#include <qorv/volume.h>
#include <standin/call.h>
#include <standin/share.h>

using namespace standin;

namespace {

constexpr char kNoCopyOnWrite[] = "btrfs.nodatacow";
constexpr char kCompression[] = "btrfs.compression";

bool isOnBtrfs(const char* path) {
    return QORVGetFSType(path, 0) == static_cast<int>(FsType::Btrfs);
}

int getBtrfsAttribute(const char* path, const char* name) {
    if (!isOnBtrfs(path)) {
        return fail(kErrNotSupported);
    }
    const auto stored = folderAttribute(path, name);
    return stored ? stored->asBool() : -1;
}

int setBtrfsAttribute(const char* path, const char* name) {
    return isOnBtrfs(path) ? setFolderAttribute(path, name, true) : fail(kErrNotSupported);
}

}  // namespace

int QORVGetFSType(const char* path, int /*flags*/) {
    PLATFORM_CALL((errno = EIO, -1), path);
    QORVVOLInfo volume{};
    if (access(path, F_OK) != 0 || QORVMountVolInfoGet(path, &volume) < 0) {
        errno = ENOENT;
        return fail(kErrNotFound);
    }
    return static_cast<int>(volume.fsType);
}

int QORVFSHasMountPointType(const char* path, int type) {
    PLATFORM_CALL(-1, path, type);
    const auto stored = folderAttribute(path, kMountTypeAttribute);
    return stored ? stored->asInt() == type : -1;
}

int BRIKFSGetBTRFSNodatacow(const char* path) {
    PLATFORM_CALL(-1, path);
    return getBtrfsAttribute(path, kNoCopyOnWrite);
}

int BRIKFSGetBTRFSCompression(const char* path) {
    PLATFORM_CALL(-1, path);
    return getBtrfsAttribute(path, kCompression);
}

int QORVFSSetNodatacow(const char* path) {
    PLATFORM_CALL(-1, path);
    return setBtrfsAttribute(path, kNoCopyOnWrite);
}

int QORVFSSetCompression(const char* path) {
    PLATFORM_CALL(-1, path);
    return setBtrfsAttribute(path, kCompression);
}
