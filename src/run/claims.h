// The claims that keep a task's unpacked backup from the sweeps while the process that made the task lives.
#pragma once

#include <optional>
#include <string>

#include "util/owned.h"

namespace confbkp {

/// A claim on a task's unpacked backup, which holds password hashes and keys. It is made before the backup is
/// unpacked and held by the process that made the task until that process removes the task, or dies: a sweep then
/// removes the backup, with the task when it is finished. A task that waits to be started by another process keeps
/// its backup until its session expires.
class UnpackClaim {
public:
    /// Nothing, logged, when no claim can be made.
    static std::optional<UnpackClaim> make();
    UnpackClaim(UnpackClaim&&) noexcept = default;
    UnpackClaim& operator=(UnpackClaim&&) noexcept = default;
    /// The claim goes with it: the backup is then gone.
    ~UnpackClaim();

    /// Which task and session it is, once the session is made.
    [[nodiscard]] bool name(const std::string& taskId, const std::string& sessionId, const std::string& root);

private:
    UnpackClaim(std::string path, FileDescriptor fd) : _path(std::move(path)), _fd(std::move(fd)) {}
    friend bool dropClaim(const std::string& taskId, bool removeBackup);

    std::string _path;
    FileDescriptor _fd;
    std::string _sessionId;
    std::string _root;
};

/// Holds a task's claim in this process until the task is removed here.
void keepClaim(const std::string& taskId, UnpackClaim claim);
/// Lets go of the task's claim, if this process holds it. With removeBackup, the backup that it names goes first, as
/// for a task whose record cannot be found: nothing else would remove it before its session expires. False, logged,
/// when that backup stays, and so does the claim, for a sweep once this process is gone.
bool dropClaim(const std::string& taskId, bool removeBackup = false);

}  // namespace confbkp
