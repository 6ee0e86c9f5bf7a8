// The one lock that keeps a restore apart from every other restore and export. It is an flock(2) on a file that all
// processes know, so the kernel lets go of it when its holder dies, however it dies.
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
    /// For an export, without waiting: nothing, with errno EWOULDBLOCK, when a restore holds it. whileAlone runs when
    /// no other run holds it, before any other export can take it: what it finds left behind is no live run's.
    static std::optional<RunLock> forExport(const std::function<void()>& whileAlone = {});
    /// For an export that waits while a restore runs, for up to the given seconds, each pause through the platform.
    static std::optional<RunLock> forExportWaiting(unsigned seconds, const std::function<void()>& whileAlone = {});

    RunLock(RunLock&&) noexcept = default;
    RunLock& operator=(RunLock&&) noexcept = default;

    /// Runs a program that holds the lock as long as this process does, or longer when this process dies first. The
    /// program takes it up with forRestoreStep(); no other program that this process runs holds it.
    template <class Run>
    auto handDownTo(Run run) {
        const bool isHandedDown = keepAcrossExec(true);
        const ScopeExit takeBack([this] { keepAcrossExec(false); });
        return isHandedDown ? run() : decltype(run())(-1);
    }

private:
    explicit RunLock(FileDescriptor fd) : _fd(std::move(fd)) {}
    bool keepAcrossExec(bool keep) const;

    FileDescriptor _fd;
};

}  // namespace confbkp
