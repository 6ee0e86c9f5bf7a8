// Reading files, and replacing them whole or not at all. A false or empty result leaves its reason in errno.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/log.h"
#include "util/owned.h"

namespace confbkp {

inline constexpr mode_t kPublicFile = 0644;
inline constexpr mode_t kSecretFile = 0600;

/// How the name of a StagedFile begins, for whoever clears up after a process that was killed. Six letters or digits
/// follow.
inline constexpr char kStagedPrefix[] = ".confbkp_";
/// The same for an archive, which only a run that holds the run lock writes, so that such a run can tell them apart.
inline constexpr char kStagedArchivePrefix[] = ".confbkp_archive_";

/// The folder that holds the path; "." for a bare name.
std::string parentOf(const std::string& path);

/// Reads until limit bytes have come or the file ends. Memory grows with the bytes that are there, not with the limit.
std::optional<std::string> readUpTo(int fd, size_t limit);
std::optional<std::string> readFile(const std::string& path);
[[nodiscard]] bool writeAll(int fd, std::string_view bytes);
/// A folder that only root may enter, made unless it is there. False, logged, when it cannot be made.
[[nodiscard]] bool makePrivateFolder(const char* path, Where where = Where());
/// The names in a folder, sorted.
std::optional<std::vector<std::string>> listFolder(const std::string& path);

/// Gives an open file the mode and owner of the file that it is to replace; newMode when there is none.
[[nodiscard]] bool takeModeAndOwner(int fd, const std::string& replaced, mode_t newMode);

/// The next content of a file, written beside it. The file itself is untouched until commit() succeeds, and without
/// a commit nothing stays behind.
///
/// The new file keeps the mode and owner of the one it replaces, and otherwise gets newMode. A link at the target is
/// replaced, never written through.
class StagedFile {
public:
    StagedFile(std::string target, mode_t newMode, const char* prefix = kStagedPrefix);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    explicit operator bool() const { return static_cast<bool>(_fd); }
    int fd() const { return _fd.get(); }
    /// For a program that writes the content.
    const std::string& path() const { return _path; }

    [[nodiscard]] bool commit();

private:
    std::string _target;
    mode_t _newMode;
    std::string _path;
    FileDescriptor _fd;
};

/// Both go through a StagedFile.
[[nodiscard]] bool replaceFile(const std::string& path, std::string_view content, mode_t newMode);
[[nodiscard]] bool copyFile(const std::string& source, const std::string& target, mode_t newMode);
/// Makes everything beneath a folder that a backup was unpacked or copied into ours and private: folders 0700, files
/// owned by the caller, without special bits and writable only by their owner, devices, pipes and sockets removed.
/// Links stay, for findInBackup to refuse. The folder itself keeps its owner and mode.
[[nodiscard]] bool makeContentsPrivate(const std::string& folder);
/// The mode for a new copy of a backup's file: that file's own, but with no special bits and writable only by its
/// owner.
mode_t harmlessModeOf(const std::string& path);

/// What an unpacking must leave free on the file system that it writes to.
inline constexpr int kUnpackReserveMiB = 20;
/// More than any real backup holds: a backup of 16,000 users unpacks to about 10 MB.
inline constexpr size_t kMaxArchiveMembers = 10'000;
inline constexpr uint64_t kMaxUnpackedBytes = uint64_t{1} << 30;

/// What unpacking an archive came to.
enum class [[nodiscard]] Unpacked{
    Done,
    Failed,        ///< This system could not unpack it: the reason is logged.
    NotAnArchive,  ///< The file is no archive of the kind asked for, or is damaged.
    TooLarge,      ///< It holds more members or bytes than any backup does.
    NoSpace,       ///< Its members would not leave the reserve free.
};

struct UnpackOptions {
    /// A package that this system writes plain may not come compressed.
    bool mayBeCompressed = true;
    /// The most members and bytes that it may hold: less for an archive of one small file, which is then refused
    /// before it inflates far past them.
    size_t largestMembers = kMaxArchiveMembers;
    uint64_t largestBytes = kMaxUnpackedBytes;
};

/// Unpacks an archive into a folder that is there, and makes what it left private (makeContentsPrivate). Every
/// unpacking of something that came from outside goes through this.
///
/// The archive is listed first, and refused before any member is written when it holds more than the options'
/// members or bytes (TooLarge), or more bytes than its target's file system has free beyond
/// kUnpackReserveMiB (NoSpace). A member counts at the size that it unpacks to. An archive compressed with xz is
/// decompressed once, into a file without a name on the target's file system, which is then listed and unpacked; it
/// is refused as it is decompressed when it grows past that free space (NoSpace) or far past what the bounds on its
/// members allow (TooLarge), and the members must then fit in what is left free. One open file is read, and a file
/// that changed before its members are written, or while they are, is refused. The programs' complaints go to the
/// log.
Unpacked unpackArchive(const std::string& archive, const std::string& folder, UnpackOptions options = {});

/// A new private folder, removed with all it holds when this goes.
class TemporaryFolder {
public:
    /// The pattern ends in "XXXXXX".
    explicit TemporaryFolder(std::string pattern);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    explicit operator bool() const { return !_path.empty(); }
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

}  // namespace confbkp
