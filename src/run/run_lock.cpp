#include "run/run_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include <qorv/process.h>

#include "run/lock_file.h"
#include "run/locks.h"
#include "util/log.h"

namespace confbkp {
namespace {

using Clock = std::chrono::steady_clock;
using run::openLock;
using run::take;
using run::takeWithin;

// Exports hold the gate only while they take the run lock and, alone, sweep what dead runs left.
constexpr auto kLongestGateWait = std::chrono::seconds(10);
// Only an export's look at the restore mark holds it exclusively, for two calls.
constexpr std::chrono::seconds kLongestMarkWait(1);
constexpr double kGatePauseSeconds = 0.1;
constexpr double kMarkPauseSeconds = 0.001;
constexpr double kRestorePauseSeconds = 1;

FileDescriptor passGate() {
    FileDescriptor gate = openLock(kGateName);
    if (!gate || !takeWithin(gate, LOCK_EX, kGateName, kLongestGateWait, kGatePauseSeconds).isFound()) {
        return FileDescriptor();
    }
    return gate;
}

// Held shared by every restore, from before it takes the run lock until after it lets go of it.
FileDescriptor markRestore() {
    FileDescriptor mark = openLock(kRestoreMarkName);
    if (!mark || !takeWithin(mark, LOCK_SH, kRestoreMarkName, kLongestMarkWait, kMarkPauseSeconds).isFound()) {
        return FileDescriptor();
    }
    return mark;
}

// Whether a restore holds the restore mark: only then is the run lock's exclusive holder a restore.
Answer<> isRestoreMarked() {
    const FileDescriptor mark = openLock(kRestoreMarkName);
    if (!mark) {
        return Answer<>::unknown();
    }
    const Answer<> free = take(mark, LOCK_EX, kRestoreMarkName);
    return free.isKnown() ? Answer<>::of(free.isAbsent()) : Answer<>::unknown();
}

bool isSameFile(int fd, const struct stat& file) {
    struct stat status {};
    return fstat(fd, &status) == 0 && status.st_dev == file.st_dev && status.st_ino == file.st_ino;
}

// The descriptor other than probe that this process holds on the same lock file, as the restore that ran it hands
// one down.
Answer<int> inheritedLock(const FileDescriptor& probe) {
    struct stat lock {};
    if (fstat(probe.get(), &lock) != 0) {
        LOG_ERROR("Failed to look at [%s], err=[%d/%m]", kRunLockName, errno);
        return Answer<int>::unknown();
    }
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) {
        LOG_ERROR("Failed to list this process's descriptors, err=[%d/%m]", errno);
        return Answer<int>::unknown();
    }
    const ScopeExit close([folder] { closedir(folder); });
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        const int fd = static_cast<int>(number);
        if (*end == '\0' && end != entry->d_name && fd != own && fd != probe.get() && isSameFile(fd, lock)) {
            return Answer<int>::found(fd);
        }
    }
    return Answer<int>::absent();
}

}  // namespace

RunLock::Taken RunLock::named(Taken lock, Holder holder) {
    if (holder == Holder::Stranger) {
        LOG_ERROR("A process that runs no restore holds [%s] exclusively, so this run is refused", kRunLockName);
    }
    return lock;
}

RunLock::Taken RunLock::forRestoreHolding(FileDescriptor restoreMark) {
    FileDescriptor fd = restoreMark ? openLock(kRunLockName) : FileDescriptor();
    if (!fd) {
        return Taken::unknown();
    }
    const Answer<> taken = take(fd, LOCK_EX, kRunLockName);
    return taken.isFound()    ? Taken::found(RunLock(std::move(fd), std::move(restoreMark)))
           : taken.isAbsent() ? Taken::absent()
                              : Taken::unknown();
}

RunLock::Taken RunLock::forRestore() {
    return forRestoreHolding(markRestore());
}

RunLock::Taken RunLock::forRestoreStep() {
    FileDescriptor mark = markRestore();
    FileDescriptor probe = mark ? openLock(kRunLockName) : FileDescriptor();
    if (!probe) {
        return Taken::unknown();
    }
    const Answer<int> inherited = inheritedLock(probe);
    if (inherited.isUnknown()) {
        return Taken::unknown();
    }
    if (inherited.isFound()) {
        FileDescriptor handedDown(*inherited);
        // The same open file holds the lock already, so this only proves that it was the restore's.
        if (fcntl(*inherited, F_SETFD, FD_CLOEXEC) == 0 && take(handedDown, LOCK_EX, kRunLockName).isFound()) {
            return Taken::found(RunLock(std::move(handedDown), std::move(mark)));
        }
    }
    return forRestoreHolding(std::move(mark));
}

RunLock::Taken RunLock::tryForExport(const std::function<void()>& whileAlone, Holder& holder) {
    holder = Holder::Unknown;
    FileDescriptor fd = openLock(kRunLockName);
    const FileDescriptor gate = fd ? passGate() : FileDescriptor();
    if (!gate) {
        return Taken::unknown();
    }
    // flock(2) makes an exclusive lock shared by letting go first, so a restore may come in between; the export then
    // meets it as if it had come first.
    if (whileAlone && take(fd, LOCK_EX, kRunLockName).isFound()) {
        whileAlone();
    }
    for (bool isSecondLook = false;; isSecondLook = true) {
        const Answer<> shared = take(fd, LOCK_SH, kRunLockName);
        if (shared.isFound()) {
            holder = Holder::None;
            return Taken::found(RunLock(std::move(fd), FileDescriptor()));
        }
        const Answer<> isRestore = shared.isAbsent() ? isRestoreMarked() : Answer<>::unknown();
        if (isRestore.isFound()) {
            holder = Holder::Restore;
            return Taken::absent();
        }
        // A restore that ended between the two looks has let go of both.
        if (isRestore.isUnknown() || isSecondLook) {
            holder = isRestore.isUnknown() ? Holder::Unknown : Holder::Stranger;
            return Taken::unknown();
        }
    }
}

RunLock::Taken RunLock::forExport(const std::function<void()>& whileAlone) {
    Holder holder = Holder::None;
    Taken lock = tryForExport(whileAlone, holder);
    return named(std::move(lock), holder);
}

RunLock::Taken RunLock::forExportWaiting(unsigned seconds, const std::function<void()>& whileAlone) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        Holder holder = Holder::None;
        Taken lock = tryForExport(whileAlone, holder);
        const bool isHeld = holder == Holder::Restore || holder == Holder::Stranger;
        if (!isHeld || Clock::now() >= deadline) {
            return named(std::move(lock), holder);
        }
        BRIKCSleep(kRestorePauseSeconds);
    }
}

bool RunLock::keepAcrossExec(bool keep) const {
    return OR_LOG(fcntl(_fd.get(), F_SETFD, keep ? 0 : FD_CLOEXEC) == 0, "Failed to hand the lock down, err=[%d/%m]",
                  errno);
}

}  // namespace confbkp
