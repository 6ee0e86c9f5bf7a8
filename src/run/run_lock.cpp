#include "run/run_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include <qorv/path.h>
#include <qorv/process.h>

#include "run/locks.h"
#include "util/log.h"

namespace confbkp {
namespace {

using Clock = std::chrono::steady_clock;

// Exports hold the gate only while they take the run lock and, alone, sweep what dead runs left.
constexpr auto kLongestGateWait = std::chrono::seconds(10);
constexpr double kGatePauseSeconds = 0.1;
constexpr double kRestorePauseSeconds = 1;

// Close-on-exec whatever the platform gives, so that no program that this process runs holds a lock by chance.
FileDescriptor openLock(const char* name) {
    FileDescriptor fd(QORV::Backup::Path::createIpcLockFile(name));
    if (!fd || fcntl(fd.get(), F_SETFD, FD_CLOEXEC) != 0) {
        LOG_ERROR("Failed to open the lock file [%s], err=[%d/%m]", name, errno);
        return FileDescriptor();
    }
    return fd;
}

// True when taken; false with errno EWOULDBLOCK when another holds it, else logged.
bool take(const FileDescriptor& fd, int operation, const char* name = kRunLockName) {
    if (TEMP_FAILURE_RETRY(flock(fd.get(), operation | LOCK_NB)) == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK) {
        LOG_ERROR("Failed to lock [%s], err=[%d/%m]", name, errno);
    }
    return false;
}

FileDescriptor passGate() {
    FileDescriptor gate = openLock(kGateName);
    const Clock::time_point deadline = Clock::now() + kLongestGateWait;
    while (gate && !take(gate, LOCK_EX, kGateName)) {
        if (errno != EWOULDBLOCK) {
            return FileDescriptor();
        }
        if (Clock::now() >= deadline) {
            LOG_ERROR("Another process has held [%s] for more than %lld seconds, so this run is refused", kGateName,
                      static_cast<long long>(std::chrono::seconds(kLongestGateWait).count()));
            errno = ETIMEDOUT;
            return FileDescriptor();
        }
        BRIKCSleep(kGatePauseSeconds);
    }
    return gate;
}

bool isSameFile(int fd, const struct stat& file) {
    struct stat status {};
    return fstat(fd, &status) == 0 && status.st_dev == file.st_dev && status.st_ino == file.st_ino;
}

// The descriptor other than probe that this process holds on the same lock file, as the restore that ran it hands
// one down, or -1.
int inheritedLock(const FileDescriptor& probe) {
    struct stat lock {};
    if (fstat(probe.get(), &lock) != 0) {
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
        const long number = std::strtol(entry->d_name, &end, 10);
        const int fd = static_cast<int>(number);
        if (*end == '\0' && end != entry->d_name && fd != own && fd != probe.get() && isSameFile(fd, lock)) {
            return fd;
        }
    }
    return -1;
}

// A lock held exclusively while no restore has its record is no restore's.
int exclusiveHolder() {
    struct stat record {};
    return lstat(kRestoreRecord, &record) != 0 && errno == ENOENT ? ENOLCK : EWOULDBLOCK;
}

std::optional<RunLock> named(std::optional<RunLock> lock) {
    if (!lock && errno == ENOLCK) {
        LOG_ERROR("A process that runs no restore holds [%s] exclusively, so this run is refused", kRunLockName);
        errno = ENOLCK;
    }
    return lock;
}

}  // namespace

std::optional<RunLock> RunLock::forRestore() {
    FileDescriptor fd = openLock(kRunLockName);
    if (!fd || !take(fd, LOCK_EX)) {
        return std::nullopt;
    }
    return RunLock(std::move(fd));
}

std::optional<RunLock> RunLock::forRestoreStep() {
    FileDescriptor fd = openLock(kRunLockName);
    if (!fd) {
        return std::nullopt;
    }
    if (const int inherited = inheritedLock(fd); inherited >= 0) {
        FileDescriptor handedDown(inherited);
        // The same open file holds the lock already, so this only proves that it was the restore's.
        if (fcntl(inherited, F_SETFD, FD_CLOEXEC) == 0 && take(handedDown, LOCK_EX)) {
            return RunLock(std::move(handedDown));
        }
    }
    if (!take(fd, LOCK_EX)) {
        return std::nullopt;
    }
    return RunLock(std::move(fd));
}

std::optional<RunLock> RunLock::tryForExport(const std::function<void()>& whileAlone) {
    FileDescriptor fd = openLock(kRunLockName);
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
        if (errno == EWOULDBLOCK) {
            errno = exclusiveHolder();
        }
        return std::nullopt;
    }
    return RunLock(std::move(fd));
}

std::optional<RunLock> RunLock::forExport(const std::function<void()>& whileAlone) {
    return named(tryForExport(whileAlone));
}

std::optional<RunLock> RunLock::forExportWaiting(unsigned seconds, const std::function<void()>& whileAlone) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        std::optional<RunLock> lock = tryForExport(whileAlone);
        if (lock || (errno != EWOULDBLOCK && errno != ENOLCK) || Clock::now() >= deadline) {
            return named(std::move(lock));
        }
        BRIKCSleep(kRestorePauseSeconds);
    }
}

bool RunLock::keepAcrossExec(bool keep) const {
    return OR_LOG(fcntl(_fd.get(), F_SETFD, keep ? 0 : FD_CLOEXEC) == 0, "Failed to hand the lock down, err=[%d/%m]",
                  errno);
}

}  // namespace confbkp
