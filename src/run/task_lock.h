// A task's lock (run/locks.h): the call that creates, starts or removes a restore task holds it, so that no other such
// call on the same task comes in between, from whatever process.
#pragma once

#include <string>

#include "util/answer.h"
#include "util/log.h"
#include "util/owned.h"

namespace confbkp {

class TaskLock {
public:
    /// Without waiting: found, and held until this goes; absent when another call holds it; unknown, logged, when it
    /// cannot be had, as for an id that this system never gives a task.
    static Answer<TaskLock> take(const std::string& taskId);

    TaskLock(TaskLock&&) noexcept = default;
    TaskLock& operator=(TaskLock&&) noexcept = default;

    /// With the task's record, just before it goes: its lock's file goes too. False, logged, when it stays.
    [[nodiscard]] bool removeWithTask();

private:
    TaskLock(std::string path, FileDescriptor fd) : _path(std::move(path)), _fd(std::move(fd)) {}

    std::string _path;
    FileDescriptor _fd;
};

/// Whether the task's record exists; unknown, logged, when the platform's lookup failed.
Answer<> taskExists(const std::string& taskId, Where where = Where());

/// Removes a task that no call holds, with its lock's file, as the sweeps do; false when a call holds it or the lock
/// cannot be had (logged).
bool removeTask(const std::string& taskId);

}  // namespace confbkp
