#include "run/task_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include <qorv/task.h>

#include <qorvconf-backup/restore_status.h>

#include "run/common.h"
#include "run/lock_file.h"
#include "run/locks.h"
#include "util/backup_path.h"
#include "util/file.h"
#include "util/system.h"

namespace confbkp {
namespace {

// The path becomes a file name, so an id that holds a separator or names a folder has no lock.
bool isTaskIdName(const std::string& id) {
    constexpr size_t kLongestName = 255;
    return isPathComponent(id) && id.size() <= kLongestName && !id.starts_with('.');
}

// The file that the path names now. A call that removed the task may have let go of the file that this one locked.
bool isStillThere(const std::string& path, int fd) {
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

Answer<TaskLock> TaskLock::take(const std::string& taskId) {
    if (!isTaskIdName(taskId)) {
        LOG_ERROR("No task has the id [%s]", taskId.c_str());
        return Answer<TaskLock>::unknown();
    }
    if (!makePrivateFolder(kRestoreRecordFolder) || !makePrivateFolder(kTaskLockFolder)) {
        return Answer<TaskLock>::unknown();
    }
    const std::string path = std::string(kTaskLockFolder) + '/' + taskId;
    // The file may go between the open and the lock, but then a new one stands in its place.
    constexpr int kTries = 3;
    for (int tries = 0; tries < kTries; ++tries) {
        FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kSecretFile));
        if (!fd) {
            LOG_ERROR("Failed to open [%s], err=[%d/%m]", path.c_str(), errno);
            return Answer<TaskLock>::unknown();
        }
        const Answer<> taken = run::take(fd, LOCK_EX, path.c_str());
        if (!taken.isFound()) {
            return taken.isAbsent() ? Answer<TaskLock>::absent() : Answer<TaskLock>::unknown();
        }
        if (isStillThere(path, fd.get())) {
            return Answer<TaskLock>::found(TaskLock(path, std::move(fd)));
        }
    }
    LOG_ERROR("Failed to lock [%s]: it was replaced %d times", path.c_str(), kTries);
    return Answer<TaskLock>::unknown();
}

bool TaskLock::removeWithTask() {
    return run::removeFile(_path.c_str());
}

Answer<> taskExists(const std::string& taskId, Where where) {
    const std::string call = "TaskUtil::checkTaskExists(" + taskId + ")";
    return askPlatform([&] { return HVN::TaskUtil::checkTaskExists(QORV::Backup::kRestoreTaskOwner, taskId) ? 1 : 0; },
                       call.c_str(), where);
}

bool removeTask(const std::string& taskId) {
    Answer<TaskLock> lock = TaskLock::take(taskId);
    if (!lock.isFound()) {
        return false;
    }
    TaskLock held = *std::move(lock);
    HVN::Task(QORV::Backup::kRestoreTaskOwner, taskId).remove();
    return held.removeWithTask();
}

}  // namespace confbkp
