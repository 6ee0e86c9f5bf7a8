// The one lock that keeps a restore apart from every other restore and export (run/locks.h gives the others, and
// the order in which they are taken). It is an flock(2) on a file that all processes know, so the kernel lets go of it
// when its holder dies, however it dies.
//
// A restore holds it exclusively, an export shared. Whoever takes it alone (no other run holds it) is the only run on
// the system, and only then may it sweep what runs that died left behind. A process that holds it already and takes it
// again, as the automatic backup does around the export, gets it shared and not alone.
#pragma once

#include <functional>
#include <optional>

#include "util/owned.h"

namespace confbkp {

class RunLock {
public:
    /// For a restore, without waiting: nothing, with errno EWOULDBLOCK, when any run holds it.
    static std::optional<RunLock> forRestore();
    /// For the restore step that a restore runs as a program of its own: the lock that the restore handed down to it,
    /// or, when it was run by hand, a new one as forRestore() takes it.
    static std::optional<RunLock> forRestoreStep();
    /// For an export, without waiting for a restore: nothing, with errno EWOULDBLOCK, when a restore holds it, and
    /// ENOLCK, logged, when a process that runs no restore holds it exclusively. Other exports pass one at a time
    /// through the gate, which is waited for up to a bound; ETIMEDOUT, logged, when it is held longer. whileAlone runs
    /// when no other run holds the lock, before any other export can take it: what it finds left behind is no live
    /// run's.
    static std::optional<RunLock> forExport(const std::function<void()>& whileAlone = {});
    /// For an export that waits while the lock is held exclusively, for up to the given seconds, measured on a clock
    /// that no change of the time of day moves; each pause goes through the platform.
    static std::optional<RunLock> forExportWaiting(unsigned seconds, const std::function<void()>& whileAlone = {});

    RunLock(RunLock&&) noexcept = default;
    RunLock& operator=(RunLock&&) noexcept = default;

    /// Runs a program that holds the lock as long as this process does, or longer when this process dies first, and
    /// gives run's result, or ifNotHandedDown, logged, when the lock could not be handed down and run did not run.
    /// The program takes it up with forRestoreStep(); no other program that this process runs holds it. It relies on
    /// the platform's BRIKCExecl passing a descriptor that is not close-on-exec on to the program.
    template <class Run, class Result = decltype(std::declval<Run>()())>
    Result handDownTo(Run run, Result ifNotHandedDown) {
        if (!keepAcrossExec(true)) {
            return ifNotHandedDown;
        }
        const ScopeExit takeBack([this] { keepAcrossExec(false); });
        return run();
    }

private:
    explicit RunLock(FileDescriptor fd) : _fd(std::move(fd)) {}
    static std::optional<RunLock> tryForExport(const std::function<void()>& whileAlone);
    bool keepAcrossExec(bool keep) const;

    FileDescriptor _fd;
};

}  // namespace confbkp
