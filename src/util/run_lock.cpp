#include "util/run_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <qorv/path.h>
#include <qorv/process.h>

#include "util/log.h"

namespace confbkp {
namespace {

constexpr char kLockName[] = "qorvconf-backup.lock";
constexpr char kLockPath[] = "/run/lock/qorvconf-backup.lock";
// Exports pass it one at a time, so that one that holds the lock exclusively for a moment is never taken for a
// restore by another export.
constexpr char kGateName[] = "qorvconf-backup.gate";

FileDescriptor openLock(const char* name = kLockName) {
    FileDescriptor fd(QORV::Backup::Path::createIpcLockFile(name));
    if (!fd) {
        LOG_ERROR("Failed to open the lock file [%s], err=[%d/%m]", name, errno);
    }
    return fd;
}

FileDescriptor passGate() {
    FileDescriptor gate = openLock(kGateName);
    if (gate && TEMP_FAILURE_RETRY(flock(gate.get(), LOCK_EX)) != 0) {
        LOG_ERROR("Failed to lock [%s], err=[%d/%m]", kGateName, errno);
        return FileDescriptor();
    }
    return gate;
}

bool take(const FileDescriptor& fd, int operation) {
    if (TEMP_FAILURE_RETRY(flock(fd.get(), operation | LOCK_NB)) == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK) {
        LOG_ERROR("Failed to lock [%s], err=[%d/%m]", kLockName, errno);
    }
    return false;
}

// The descriptor of the lock file that this process was given when its parent ran it, or -1.
int inheritedLock() {
    struct stat lock {};
    if (stat(kLockPath, &lock) != 0) {
        return -1;
    }
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) {
        return -1;
    }
    const ScopeExit close([folder] { closedir(folder); });
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat status {};
        if (*end == '\0' && end != entry->d_name && fd != own && fstat(static_cast<int>(fd), &status) == 0 &&
            status.st_dev == lock.st_dev && status.st_ino == lock.st_ino) {
            return static_cast<int>(fd);
        }
    }
    return -1;
}

}  // namespace

std::optional<RunLock> RunLock::forRestore() {
    FileDescriptor fd = openLock();
    if (!fd || !take(fd, LOCK_EX)) {
        return std::nullopt;
    }
    return RunLock(std::move(fd));
}

std::optional<RunLock> RunLock::forRestoreStep() {
    if (const int fd = inheritedLock(); fd >= 0) {
        FileDescriptor handedDown(fd);
        // The same open file holds the lock already, so this only proves that it was the restore's.
        if (fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 && take(handedDown, LOCK_EX)) {
            return RunLock(std::move(handedDown));
        }
    }
    return forRestore();
}

std::optional<RunLock> RunLock::forExport(const std::function<void()>& whileAlone) {
    FileDescriptor fd = openLock();
    const FileDescriptor gate = fd ? passGate() : FileDescriptor();
    if (!gate) {
        return std::nullopt;
    }
    // flock(2) makes an exclusive lock shared by letting go first, so a restore may come in between; the export then
    // meets it as if it had come first.
    if (whileAlone && take(fd, LOCK_EX)) {
        whileAlone();
    }
    if (!take(fd, LOCK_SH)) {
        return std::nullopt;
    }
    return RunLock(std::move(fd));
}

std::optional<RunLock> RunLock::forExportWaiting(unsigned seconds, const std::function<void()>& whileAlone) {
    for (unsigned waited = 0;; ++waited) {
        std::optional<RunLock> lock = forExport(whileAlone);
        if (lock || errno != EWOULDBLOCK || waited >= seconds) {
            return lock;
        }
        BRIKCSleep(1);
    }
}

bool RunLock::keepAcrossExec(bool keep) const {
    return OR_LOG(fcntl(_fd.get(), F_SETFD, keep ? 0 : FD_CLOEXEC) == 0, "Failed to hand the lock down, err=[%d/%m]",
                  errno);
}

}  // namespace confbkp
