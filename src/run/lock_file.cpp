#include "run/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cmath>

#include <qorv/path.h>
#include <qorv/process.h>

#include "util/log.h"

namespace confbkp::run {
namespace {

using Clock = std::chrono::steady_clock;

Answer<> refusedAfter(const char* name, std::chrono::seconds wait) {
    LOG_ERROR("Another process has held [%s] for more than %lld seconds, so this run is refused", name,
              static_cast<long long>(wait.count()));
    return Answer<>::unknown();
}

}  // namespace

FileDescriptor openLock(const char* name) {
    FileDescriptor fd(QORV::Backup::Path::createIpcLockFile(name));
    if (!fd) {
        LOG_PLATFORM_ERROR("Path::createIpcLockFile(%s) failed", name);
        return fd;
    }
    if (fcntl(fd.get(), F_SETFD, FD_CLOEXEC) != 0) {
        LOG_ERROR("Failed to keep the lock file [%s] from programs, err=[%d/%m]", name, errno);
        return FileDescriptor();
    }
    return fd;
}

Answer<> take(const FileDescriptor& fd, int operation, const char* name) {
    if (TEMP_FAILURE_RETRY(flock(fd.get(), operation | LOCK_NB)) == 0) {
        return Answer<>::found();
    }
    if (errno == EWOULDBLOCK) {
        return Answer<>::absent();
    }
    LOG_ERROR("Failed to lock [%s], err=[%d/%m]", name, errno);
    return Answer<>::unknown();
}

Answer<> takeWithin(const FileDescriptor& fd, int operation, const char* name, std::chrono::seconds wait,
                    double pauseSeconds) {
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        const Answer<> taken = take(fd, operation, name);
        if (!taken.isAbsent()) {
            return taken;
        }
        if (Clock::now() >= deadline) {
            return refusedAfter(name, wait);
        }
        BRIKCSleep(pauseSeconds);
    }
}

Answer<> takeWithinPauses(const FileDescriptor& fd, int operation, const char* name, std::chrono::seconds wait,
                          double pauseSeconds) {
    const auto pauses = static_cast<long long>(std::ceil(static_cast<double>(wait.count()) / pauseSeconds));
    for (long long paused = 0;; ++paused) {
        const Answer<> taken = take(fd, operation, name);
        if (!taken.isAbsent()) {
            return taken;
        }
        if (paused >= pauses) {
            return refusedAfter(name, wait);
        }
        BRIKCSleep(pauseSeconds);
    }
}

}  // namespace confbkp::run
