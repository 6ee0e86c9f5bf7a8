// The one lock that keeps a restore apart from every other restore and export (run/locks.h gives the others, and
// the order in which they are taken). It is an flock(2) on a file that all processes know, so the kernel lets go of it
// when its holder dies, however it dies.
//
// A restore holds it exclusively, an export shared. Whoever takes it alone (no other run holds it) is the only run on
// the system, and only then may it sweep what runs that died left behind. A process that holds it already and takes it
// again, as the automatic backup does around the export, gets it shared and not alone.
//
// Each taking answers found (taken), absent (another run holds it: for a restore any run, for an export a restore;
// not logged), or unknown (it could not be had for another reason, which is logged where it was met).
#pragma once

#include <functional>

#include "util/answer.h"
#include "util/owned.h"

namespace confbkp {

class RunLock {
public:
    using Taken = Answer<RunLock>;

    /// For a restore, without waiting.
    static Taken forRestore();
    /// For the restore step that a restore runs as a program of its own: the lock that the restore handed down to it,
    /// or, when it was run by hand, a new one as forRestore() takes it.
    static Taken forRestoreStep();
    /// For an export, without waiting for a restore. Unknown, logged, when a process that runs no restore holds it
    /// exclusively. Other exports pass one at a time through the gate, which is waited for up to a bound, and held
    /// through whileAlone; unknown, logged, when another holds the gate longer. whileAlone runs when no other run holds
    /// the lock, before any other export can take it: what it finds left behind is no live run's.
    static Taken forExport(const std::function<void()>& whileAlone = {});
    /// For an export that waits while the lock is held exclusively, for up to the given seconds, measured on a clock
    /// that no change of the time of day moves; each pause goes through the platform.
    static Taken forExportWaiting(unsigned seconds, const std::function<void()>& whileAlone = {});

    RunLock(RunLock&&) noexcept = default;
    RunLock& operator=(RunLock&&) noexcept = default;

    /// Runs a program that holds the lock as long as this process does, or longer when this process dies first, and
    /// gives run's result, or ifNotHandedDown, logged, when the lock could not be handed down and run did not run.
    /// The program takes it up with forRestoreStep(); no other program that this process runs holds it. It relies on
    /// the platform's BRIKCExecl passing a descriptor that is not close-on-exec on to the program.
    template <class Run, class Result = decltype(std::declval<Run>()())>
    Result handDownTo(Run run, Result ifNotHandedDown) const {
        if (!keepAcrossExec(true)) {
            return ifNotHandedDown;
        }
        const ScopeExit takeBack([this] { keepAcrossExec(false); });
        return run();
    }

private:
    enum class Holder { None, Restore, Stranger, Unknown };

    RunLock(FileDescriptor fd, FileDescriptor restoreMark) : _restoreMark(std::move(restoreMark)), _fd(std::move(fd)) {}
    static Taken forRestoreHolding(FileDescriptor restoreMark);
    static Taken named(Taken lock, Holder holder);
    static Taken tryForExport(const std::function<void()>& whileAlone, Holder& holder);
    bool keepAcrossExec(bool keep) const;

    /// A restore's only: held shared from before the lock is taken until after it is let go (run/locks.h), so it is
    /// declared first.
    FileDescriptor _restoreMark;
    FileDescriptor _fd;
};

}  // namespace confbkp
