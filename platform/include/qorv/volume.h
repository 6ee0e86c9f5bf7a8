// Mounted volumes. Unless said otherwise, a negative result is a failure.
#pragma once

#include <cstddef>
#include <cstdint>

enum class FsType : int { Ext3 = 1, Ext4 = 2, Btrfs = 3, Fat = 4, Ntfs = 5, Cluster = 10 };

/// Where a volume's disks are; the values are bits of a location mask.
inline constexpr int kLocationInternal = 1;
inline constexpr int kLocationExternal = 2;

/// Which volumes QORVMountVolAllEnum gives: all it knows, or those that may hold shared folders.
inline constexpr int kAnyVolume = 0;
inline constexpr int kDataVolume = 2;

struct QORVVOLInfo {
    int id;
    int location;
    FsType fsType;
    int isUsable;    ///< The first state flag: 0 for a crashed volume.
    int isWritable;  ///< The second state flag: 0 for a volume that is mounted read-only.
    char mountPath[128];
    uint64_t totalBytes;
    uint64_t freeBytes;
};

struct tag_QORVVOLINFOLIST {
    QORVVOLInfo info;
    tag_QORVVOLINFOLIST* pNext;
};

extern "C" {

/// The mask of the locations that this model has.
int QORVVolumeSupportLocGet();
/// The volumes at those locations by rising id, in front of tail. NULL when there is none, and on failure.
tag_QORVVOLINFOLIST* QORVMountVolAllEnum(tag_QORVVOLINFOLIST* tail, int locations, int kind);
/// Releases a record and all that follow it.
void QORVMountVolInfoFree(tag_QORVVOLINFOLIST* list);
int QORVMountVolInfoCount(const tag_QORVVOLINFOLIST* list, void* reserved);
/// The volume that holds the path.
int QORVMountVolInfoGet(const char* path, QORVVOLInfo* volume);
/// 1 when a volume is mounted at the path.
int QORVIBlPathMounted(const char* path);

/// The id, or the mount path, of the volume that a path such as "/volume2/photo" names. It need not be mounted.
struct QORVVolumeNumber {
    int id;
};
struct QORVVolumePath {
    char mountPath[128];
};
int VolumePathParse(const char* path, QORVVolumeNumber* number);
int VolumePathParseEx(const char* path, QORVVolumePath* parsed);
/// The id alone.
int QORVVolIDParse(const char* path);

/// A volume by its mount path or, when that is empty, by its id.
struct QORVVolumeKey {
    QORVVolumePath path;
    int id;
};
/// 1 when the list has that volume.
int QORVMountVolInfoSearch(const tag_QORVVOLINFOLIST* list, const QORVVolumeKey* key, const QORVVOLInfo** found);

/// The folder under which a volume's shared folders live.
int QORVShareBinPathGet(const char* mountPath, char* out, size_t size);
/// The temporary folder that belongs to that folder; it is made when missing.
int QORVShareTmpPathGet(const char* shareBinPath, char* out, size_t size);
}
