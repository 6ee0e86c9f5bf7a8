// What the file system says and does about a folder. Unless said otherwise, a negative result is a failure.
#pragma once

/// The type of a mount that brings a folder of another machine here.
inline constexpr int kRemoteMount = 0x20;

extern "C" {

/// A value of FsType, or -1 with errno set.
int QORVGetFSType(const char* path, int flags);
/// 1 when something of that type is mounted beneath the path.
int QORVFSHasMountPointType(const char* path, int type);

/// Attributes of a folder on Btrfs. A getter gives 1 when the attribute is set.
int BRIKFSGetBTRFSNodatacow(const char* path);
int BRIKFSGetBTRFSCompression(const char* path);
int QORVFSSetNodatacow(const char* path);
int QORVFSSetCompression(const char* path);
}
