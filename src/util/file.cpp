#include "util/file.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iterator>

#include <qorv/process.h>

#include <qorvconf-backup/utility.h>

#include "util/log.h"
#include "util/proc.h"
#include "util/strings.h"

using namespace confbkp;

namespace {

constexpr char kTar[] = "/bin/tar";
constexpr char kXz[] = "/bin/xz";
constexpr size_t kBlockSize = 64UL * 1024;

// tar takes an archive name with a colon before its first slash for a file on another host, and "-" for a pipe.
std::string asLocalPath(const std::string& path) {
    return path.starts_with('/') ? path : "./" + path;
}

// Why a program gave no exit status. The caller tells what a status that it did give means.
void logLostEnd(const char* program, const ProgramEnd& end) {
    if (!end.wasStarted) {
        LOG_ERROR("fork failed");
    } else if (end.signal != 0) {
        LOG_ERROR("%s was killed by signal %d (%s)", program, end.signal, strsignal(end.signal));
    } else {
        LOG_ERROR("%s ended, but how is not known", program);
    }
}

void logComplaints(const char* program, const std::string& errors) {
    constexpr size_t kMostLines = 20;
    size_t count = 0;
    for (const std::string& line : split(errors, '\n')) {
        if (!line.empty() && count++ < kMostLines) {
            LOG_ERROR("%s said: %s", program, line.c_str());
        }
    }
}

bool runTar(const std::string& parent, const std::string& name, const std::string& archive, const char* destTar) {
    // A fixed time and a fixed order make the archive depend on the content alone.
    const ProgramReport report = runProgramReading(
        kTar,
        {"tar", "--sort=name", "--mtime", "1970-01-01 00:00:00", "-C", parent, "-Jcf", asLocalPath(archive), name},
        [](std::string_view) { return true; });
    logComplaints("tar", report.errors);
    const ProgramEnd& end = report.end;
    if (!end.exitStatus) {
        logLostEnd("tar", end);
    } else if (*end.exitStatus != 0) {
        LOG_ERROR("Tar failed, szSrcParentPath=[%s], szDestTar=[%s], szSrcDirName=[%s], exit(%d)", parent.c_str(),
                  destTar, name.c_str(), *end.exitStatus);
    }
    return end.exitStatus == 0;
}

// A tar archive as tar itself writes it, uncompressed: its first header names the format at a fixed place.
bool isPlainTar(int archive) {
    constexpr size_t kHeaderSize = 512;
    constexpr size_t kMagicAt = 257;
    constexpr std::string_view kMagic = "ustar";
    std::string header(kHeaderSize, '\0');
    return pread(archive, header.data(), kHeaderSize, 0) == static_cast<ssize_t>(kHeaderSize) &&
           header.compare(kMagicAt, kMagic.size(), kMagic) == 0;
}

// tar opens this name anew, which gives it the very file that the caller holds as its standard input, and lets it
// find a compression by itself, which it does not on a stream.
constexpr char kArchiveOnInput[] = "/proc/self/fd/0";

// Counts the members of a verbose listing as it comes, and stops at the first bound that it passes.
class MemberCount {
public:
    enum class State { Going, TooMany, TooLarge, Unreadable };

    explicit MemberCount(const UnpackOptions& bounds) : _bounds(bounds) {}

    bool add(std::string_view output) {
        _pending.append(output);
        size_t start = 0;
        for (size_t end = _pending.find('\n'); end != std::string::npos; end = _pending.find('\n', start)) {
            addLine(std::string_view(_pending).substr(start, end - start));
            start = end + 1;
            if (_state != State::Going) {
                return false;
            }
        }
        _pending.erase(0, start);
        // Names are escaped, so no line of a real archive comes near this.
        constexpr size_t kLongestLine = 64UL * 1024;
        if (_pending.size() > kLongestLine) {
            _state = State::Unreadable;
        }
        return _state == State::Going;
    }

    /// A listing that ends within a line was cut short.
    State state() const { return _state == State::Going && !_pending.empty() ? State::Unreadable : _state; }
    size_t members() const { return _members; }
    uint64_t bytes() const { return _bytes; }

private:
    // "-rw-r--r-- 0/0 1234 2020-01-01 00:00 name": the third word is the size, "major,minor" for a device.
    void addLine(std::string_view line) {
        std::string_view field;
        for (int i = 0; i < 3; ++i) {
            line.remove_prefix(std::min(line.size(), line.find_first_not_of(' ')));
            field = line.substr(0, line.find(' '));
            line.remove_prefix(field.size());
        }
        uint64_t size = 0;
        const bool isDevice = field.find(',') != std::string_view::npos;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), size);
        if (field.empty() || (!isDevice && (error != std::errc() || end != field.data() + field.size()))) {
            _state = State::Unreadable;
            return;
        }
        if (isDevice) {
            size = 0;
        }
        if (++_members > _bounds.largestMembers) {
            _state = State::TooMany;
        } else if (size > _bounds.largestBytes - _bytes) {
            _state = State::TooLarge;
        } else {
            _bytes += size;
        }
    }

    const UnpackOptions& _bounds;
    std::string _pending;
    State _state = State::Going;
    size_t _members = 0;
    uint64_t _bytes = 0;
};

std::optional<uint64_t> roomBeyondReserve(const std::string& folder) {
    constexpr uint64_t kReserve = uint64_t{kUnpackReserveMiB} << 20;
    struct statvfs space {};
    if (statvfs(folder.c_str(), &space) != 0) {
        return std::nullopt;
    }
    const uint64_t free = uint64_t{space.f_frsize} * space.f_bavail;
    return free > kReserve ? free - kReserve : 0;
}

// Lists the archive on input and judges it against the bounds.
Unpacked checkMembers(int input, const std::string& archive, const std::string& folder, const UnpackOptions& bounds) {
    MemberCount count(bounds);
    const ProgramReport report =
        runProgramReading(kTar, {"tar", "--numeric-owner", "--quoting-style=escape", "-tvf", kArchiveOnInput}, input,
                          [&](std::string_view output) { return count.add(output); });
    switch (count.state()) {
        case MemberCount::State::TooMany:
            LOG_ERROR("Refused [%s]: it holds more than %zu members", archive.c_str(), bounds.largestMembers);
            return Unpacked::TooLarge;
        case MemberCount::State::TooLarge:
            LOG_ERROR("Refused [%s]: its members hold more than %llu bytes", archive.c_str(),
                      static_cast<unsigned long long>(bounds.largestBytes));
            return Unpacked::TooLarge;
        case MemberCount::State::Unreadable:
            // Unless a signal that this did not send cut the listing short.
            if (report.isStopped || report.end.exitStatus) {
                LOG_ERROR("Refused [%s]: its list of members cannot be read", archive.c_str());
                return Unpacked::NotAnArchive;
            }
            break;
        case MemberCount::State::Going:
            break;
    }
    if (!report.end.exitStatus) {
        logLostEnd("tar", report.end);
        return Unpacked::Failed;
    }
    if (*report.end.exitStatus != 0) {
        logComplaints("tar", report.errors);
        LOG_ERROR("Untar failed, szTarFile=[%s], szTargetDir=[%s]", archive.c_str(), folder.c_str());
        return Unpacked::NotAnArchive;
    }
    const auto room = roomBeyondReserve(folder);
    if (!room) {
        LOG_ERROR("statvfs() failed, szTargetDir=[%s], errno=[%d/%m]", folder.c_str(), errno);
        return Unpacked::Failed;
    }
    if (count.bytes() > *room) {
        LOG_ERROR("Refused [%s]: its members need %llu bytes, and [%s] has %llu free beyond the reserve of %d MiB",
                  archive.c_str(), static_cast<unsigned long long>(count.bytes()), folder.c_str(),
                  static_cast<unsigned long long>(*room), kUnpackReserveMiB);
        return Unpacked::NoSpace;
    }
    return Unpacked::Done;
}

bool isSameFile(const struct stat& before, int fd) {
    struct stat now {};
    return fstat(fd, &now) == 0 && now.st_dev == before.st_dev && now.st_ino == before.st_ino &&
           now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

Unpacked extract(int input, const std::string& archive, const std::string& folder) {
    // The archive decides no owner and no mode of a folder that is there already; what it makes gets the umask.
    const ProgramReport report = runProgramReading(
        kTar,
        {"tar", "--no-same-owner", "--no-same-permissions", "--no-overwrite-dir", "-xf", kArchiveOnInput, "-C", folder},
        input, [](std::string_view) { return true; });
    logComplaints("tar", report.errors);
    if (!report.end.exitStatus) {
        logLostEnd("tar", report.end);
        return Unpacked::Failed;
    }
    if (*report.end.exitStatus != 0) {
        LOG_ERROR("Untar failed, szTarFile=[%s], szTargetDir=[%s]", archive.c_str(), folder.c_str());
        return Unpacked::NotAnArchive;
    }
    return Unpacked::Done;
}

// What this system writes: a tar archive compressed with xz, which begins with these six bytes.
bool isXz(int archive) {
    constexpr char kMagic[] = {'\xFD', '7', 'z', 'X', 'Z', '\0'};
    std::string header(sizeof kMagic, '\0');
    return pread(archive, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
           header == std::string_view(kMagic, sizeof kMagic);
}

// Beyond its members' bytes, a plain archive holds a header and padding for each member, and a long name's own
// headers: far less than this.
constexpr uint64_t kLargestMemberOverhead = 16UL * 1024;
constexpr uint64_t largestPlainArchive(const UnpackOptions& bounds) {
    return bounds.largestBytes + bounds.largestMembers * kLargestMemberOverhead + (uint64_t{1} << 20);
}

// The plain archive in a compressed one, decompressed once into a file of its own that is listed and unpacked in
// turn. The file has no name, so that no member can reach it and nothing of it outlives this process.
struct Decompressed {
    Unpacked result = Unpacked::Failed;
    FileDescriptor plain;
};

Decompressed decompress(int input, const std::string& archive, const std::string& folder, const UnpackOptions& bounds) {
    const auto room = roomBeyondReserve(folder);
    if (!room) {
        LOG_ERROR("statvfs() failed, szTargetDir=[%s], errno=[%d/%m]", folder.c_str(), errno);
        return {};
    }
    std::string pattern = folder + '/' + kStagedPrefix + "XXXXXX";
    Decompressed out{Unpacked::Failed, FileDescriptor(mkostemp(pattern.data(), O_CLOEXEC))};
    if (!out.plain || unlink(pattern.c_str()) != 0) {
        LOG_ERROR("Fail to make a file in [%s], err=[%d/%m]", folder.c_str(), errno);
        return {};
    }
    const uint64_t largest = largestPlainArchive(bounds);
    const uint64_t limit = std::min(*room, largest);
    uint64_t written = 0;
    bool isWritten = true;
    int writeError = 0;
    const ProgramReport report =
        runProgramReading(kXz, {"xz", "--decompress", "--stdout"}, input, [&](std::string_view block) {
            written += block.size();
            isWritten = written <= limit && writeAll(out.plain.get(), block);
            writeError = errno;
            return isWritten;
        });
    if (written > limit) {
        const bool isTooLarge = limit == largest;
        LOG_ERROR("Refused [%s]: it unpacks to more than %llu bytes%s", archive.c_str(),
                  static_cast<unsigned long long>(limit), isTooLarge ? "" : ", which is all that is free");
        out.result = isTooLarge ? Unpacked::TooLarge : Unpacked::NoSpace;
    } else if (!isWritten) {
        errno = writeError;
        LOG_ERROR("Fail to write the unpacked [%s] into [%s], err=[%d/%m]", archive.c_str(), folder.c_str(), errno);
        out.result = errno == ENOSPC || errno == EDQUOT ? Unpacked::NoSpace : Unpacked::Failed;
    } else if (!report.end.exitStatus) {
        logLostEnd("xz", report.end);
    } else if (*report.end.exitStatus != 0) {
        logComplaints("xz", report.errors);
        LOG_ERROR("Refused [%s]: it cannot be decompressed", archive.c_str());
        out.result = Unpacked::NotAnArchive;
    } else {
        out.result = Unpacked::Done;
    }
    return out;
}

}  // namespace

bool confbkp::makePrivateFolder(const char* path, Where where) {
    return OR_LOG_AT(where, mkdir(path, S_IRWXU) == 0 || errno == EEXIST, "Failed to make [%s], err=[%d/%m]", path,
                     errno);
}

int ConfBkpCreateDir700(const char* dir) {
    if (!checkArgument(dir, "NULL != szDir")) {
        return -1;
    }
    struct stat status {};
    if (stat(dir, &status) != 0) {
        if (mkdir(dir, S_IRWXU) != 0) {
            LOG_ERROR("mkdir [%s] failed, err=[%d/%m]", dir, errno);
            return -1;
        }
    } else if (!S_ISDIR(status.st_mode)) {
        LOG_ERROR("[%s] is not directory", dir);
        return -1;
    }
    return 0;
}

int ConfBkpTarDir(const char* srcPath, const char* destTar) try {
    if (!checkArgument(srcPath, "NULL != szSrcPath") || !checkArgument(destTar, "NULL != szDestTar")) {
        return -1;
    }
    const std::string source = srcPath;
    const size_t lastSlash = source.rfind('/');
    if (lastSlash == std::string::npos) {
        LOG_ERROR("There's no '/' in szSrcPath=[%s]", srcPath);
        return -1;
    }
    StagedFile archive(destTar, kSecretFile, kStagedArchivePrefix);
    if (archive && !runTar(parentOf(source), source.substr(lastSlash + 1), archive.path(), destTar)) {
        return -1;
    }
    if (!archive.commit()) {
        LOG_ERROR("Failed to write [%s], err=[%d/%m]", destTar, errno);
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int ConfBkpUntarDir(const char* tarFile, const char* targetDir) try {
    if (!checkArgument(tarFile, "NULL != szTarFile") || !checkArgument(targetDir, "NULL != szTargetDir")) {
        return -1;
    }
    return unpackArchive(tarFile, targetDir) == Unpacked::Done ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

namespace confbkp {

std::string parentOf(const std::string& path) {
    const size_t lastSlash = path.rfind('/');
    return lastSlash == std::string::npos ? "." : path.substr(0, std::max<size_t>(lastSlash, 1));
}

std::optional<std::string> readUpTo(int fd, size_t limit) {
    std::string bytes;
    while (bytes.size() < limit) {
        const size_t known = bytes.size();
        bytes.resize(known + std::min(limit - known, kBlockSize));
        const ssize_t count = TEMP_FAILURE_RETRY(read(fd, &bytes[known], bytes.size() - known));
        if (count < 0) {
            return std::nullopt;
        }
        bytes.resize(known + count);
        if (count == 0) {
            break;
        }
    }
    return bytes;
}

std::optional<std::string> readFile(const std::string& path) {
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return file ? readUpTo(file.get(), SIZE_MAX) : std::nullopt;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = TEMP_FAILURE_RETRY(write(fd, bytes.data(), bytes.size()));
        if (count < 0) {
            return false;
        }
        bytes.remove_prefix(count);
    }
    return true;
}

std::optional<std::vector<std::string>> listFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(path, error), end; entry != end; entry.increment(error)) {
        names.push_back(entry->path().filename());
    }
    if (error) {
        errno = error.value();
        return std::nullopt;
    }
    std::ranges::sort(names);
    return names;
}

bool takeModeAndOwner(int fd, const std::string& replaced, mode_t newMode) {
    struct stat old {};
    if (lstat(replaced.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
        return fchmod(fd, newMode) == 0;
    }
    // Only root may give a file away; anybody else's replacement is their own.
    return (fchown(fd, old.st_uid, old.st_gid) == 0 || errno == EPERM) && fchmod(fd, old.st_mode & ALLPERMS) == 0;
}

StagedFile::StagedFile(std::string target, mode_t newMode, const char* prefix)
    : _target(std::move(target)), _newMode(newMode) {
    // A rename would put a plain file in the place of a device or a pipe.
    if (struct stat old{}; stat(_target.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return;
    }
    std::string pattern = parentOf(_target) + '/' + prefix + "XXXXXX";
    _fd = FileDescriptor(mkostemp(pattern.data(), O_CLOEXEC));
    if (_fd) {
        _path = std::move(pattern);
    }
}

StagedFile::~StagedFile() {
    if (!_path.empty()) {
        const int reason = errno;
        unlink(_path.c_str());
        errno = reason;
    }
}

bool StagedFile::commit() {
    const std::string parent = parentOf(_target);
    if (!_fd || !takeModeAndOwner(fd(), _target, _newMode) || fsync(fd()) != 0 || !_fd.close() ||
        rename(_path.c_str(), _target.c_str()) != 0) {
        return false;
    }
    _path.clear();

    // The new name survives a power cut only once its folder is synced. Some folders cannot be read or synced.
    const FileDescriptor folder(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return !folder || fsync(folder.get()) == 0 || errno == EINVAL;
}

Unpacked unpackArchive(const std::string& archive, const std::string& folder, UnpackOptions options) {
    const FileDescriptor input(open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat opened {};
    if (!input || fstat(input.get(), &opened) != 0) {
        const bool isMissing = errno == ENOENT;
        LOG_ERROR("open() failed, szTarFile=[%s], errno=[%d/%m]", archive.c_str(), errno);
        return isMissing ? Unpacked::NotAnArchive : Unpacked::Failed;
    }
    if (!S_ISREG(opened.st_mode)) {
        LOG_ERROR("Refused [%s]: not a regular file", archive.c_str());
        return Unpacked::NotAnArchive;
    }
    if (!options.mayBeCompressed && !isPlainTar(input.get())) {
        LOG_ERROR("Refused [%s]: not a plain tar archive", archive.c_str());
        return Unpacked::NotAnArchive;
    }
    // Decompressing is most of the cost, so it is done once. Any other compression tar finds for itself, at each of
    // its two readings.
    Decompressed decompressed;
    if (isXz(input.get())) {
        decompressed = decompress(input.get(), archive, folder, options);
        if (decompressed.result != Unpacked::Done) {
            return decompressed.result;
        }
    }
    const int members = decompressed.plain ? decompressed.plain.get() : input.get();
    const auto isUnchanged = [&] {
        if (isSameFile(opened, input.get())) {
            return true;
        }
        LOG_ERROR("Refused [%s]: it changed while it was unpacked", archive.c_str());
        return false;
    };
    if (const Unpacked checked = checkMembers(members, archive, folder, options); checked != Unpacked::Done) {
        return checked;
    }
    if (!isUnchanged()) {
        return Unpacked::NotAnArchive;
    }
    if (const Unpacked unpacked = extract(members, archive, folder); unpacked != Unpacked::Done) {
        return unpacked;
    }
    if (!isUnchanged()) {
        return Unpacked::NotAnArchive;
    }
    return makeContentsPrivate(folder) ? Unpacked::Done : Unpacked::Failed;
}

bool replaceFile(const std::string& path, std::string_view content, mode_t newMode) {
    StagedFile file(path, newMode);
    return file && writeAll(file.fd(), content) && file.commit();
}

bool copyFile(const std::string& source, const std::string& target, mode_t newMode) {
    const FileDescriptor input(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input) {
        return false;
    }
    StagedFile output(target, newMode);
    while (output) {
        const auto block = readUpTo(input.get(), kBlockSize);
        if (!block || !writeAll(output.fd(), *block)) {
            return false;
        }
        if (block->empty()) {
            return output.commit();
        }
    }
    return false;
}

bool makeContentsPrivate(const std::string& folder) {
    constexpr mode_t kFileBits = 0755;
    const auto visit = [](const char* path, const struct stat* status, int type, FTW* place) {
        int result = 0;
        if (place->level == 0) {
            return 0;  // the caller's, and left as it is
        }
        const bool isOurs = status->st_uid == geteuid() && status->st_gid == getegid();
        if (type == FTW_D || (type == FTW_F && S_ISREG(status->st_mode))) {
            result = isOurs ? 0 : chown(path, geteuid(), getegid());
            if (result == 0) {
                result = chmod(path, type == FTW_D ? S_IRWXU : status->st_mode & kFileBits);
            }
        } else if (type == FTW_F) {
            result = unlink(path);  // a device, pipe or socket
        } else if (type != FTW_SL) {
            errno = EACCES;
            result = -1;
        }
        if (result != 0) {
            LOG_ERROR("Fail to make [%s] private, err=[%d/%m]", path, errno);
        }
        return result;
    };
    constexpr int kOpenFolders = 16;
    return nftw(folder.c_str(), visit, kOpenFolders, FTW_PHYS) == 0;
}

mode_t harmlessModeOf(const std::string& path) {
    constexpr mode_t kHarmlessBits = 0755;
    struct stat status {};
    return kSecretFile | (stat(path.c_str(), &status) == 0 ? status.st_mode & kHarmlessBits : 0);
}

TemporaryFolder::TemporaryFolder(std::string pattern) : _path(std::move(pattern)) {
    if (!mkdtemp(_path.data())) {
        _path.clear();
    }
}

TemporaryFolder::~TemporaryFolder() {
    if (!_path.empty()) {
        const int reason = errno;
        ConfBkpRemoveAll(_path.c_str());
        errno = reason;
    }
}

}  // namespace confbkp
