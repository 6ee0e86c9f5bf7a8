/*
 * Forks a restore into its own process group, waits until the journal shows the held call, and
 * kills the group there. The call is held before the fork, so the restore cannot slip past it.
 */
#include "support/dying_restore.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

void restoreDyingAt(const std::string& archive, const RestoreChoice& choice, const char* call, const char* argument) {
    standin::holdCall(call, argument);
    standin::startJournal();
    const pid_t run = fork();
    if (run == 0) {
        setpgid(0, 0);
        static_cast<void>(restore(archive, choice));
        _exit(EXIT_SUCCESS);
    }
    // Parent and child both set the group, so it exists before the kill, whichever runs first.
    setpgid(run, run);
    const bool isHeld = eventually([&] {
        return std::ranges::any_of(callsOf({call}),
                                   [&](const std::string& made) { return made.find(argument) != std::string::npos; });
    });
    kill(-run, SIGKILL);
    waitpid(run, nullptr, 0);
    releaseCall(call);
    ASSERT_TRUE(isHeld) << systemLog();
    // The kernel lets go of the dead run's lock once all of its processes are gone.
    ASSERT_TRUE(eventually([] { return shell("flock --nonblock /run/lock/qorvconf-backup.lock true").status == 0; }));
}
