/*
 * Forks a restore, waits until it reaches the held call, kills its whole process group and returns
 * once the run lock is free again.
 */
#include "service/dying_restore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

// The kernel lets go of a dead run's lock once all of its processes are gone.
bool isLockFree() {
    const int fd = open("/run/lock/qorvconf-backup.lock", O_RDONLY | O_CLOEXEC);
    // No lock file counts as free; a lock taken here goes with the close.
    const bool isFree = fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return isFree;
}

}  // namespace

void restoreDyingAt(const std::string& archive, const Texts& services, const char* call, const char* argument) {
    standin::holdCall(call, argument);
    standin::startJournal();
    const pid_t run = fork();
    if (run == 0) {
        // Parent and child both set the group, so it exists before the kill, whichever runs first.
        setpgid(0, 0);
        static_cast<void>(restore(archive, {.services = services}));
        _exit(EXIT_SUCCESS);
    }
    setpgid(run, run);
    const bool isHeld = eventually([&] {
        return std::ranges::any_of(callsOf({call}),
                                   [&](const std::string& made) { return made.find(argument) != std::string::npos; });
    });
    kill(-run, SIGKILL);
    waitpid(run, nullptr, 0);
    releaseCall(call);
    ASSERT_TRUE(isHeld) << systemLog();
    ASSERT_TRUE(eventually(isLockFree));
}
