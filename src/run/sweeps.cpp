#include "run/sweeps.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include <qorv/session.h>

#include <qorvconf-backup/restore_status.h>
#include <qorvconf-backup/utility.h>

#include "confbkp_task_keys.h"
#include "run/common.h"
#include "run/locks.h"
#include "run/task_lock.h"
#include "util/file.h"
#include "util/json.h"

namespace fs = std::filesystem;

namespace confbkp {
namespace {

using run::destroySession;
using run::removeFile;
using run::textOf;

// Counts what one sweep removes, so that a thousand leftovers make one line and not a thousand.
class Sweep {
public:
    explicit Sweep(const char* what) : _what(what) {}
    Sweep(const Sweep&) = delete;
    Sweep& operator=(const Sweep&) = delete;
    ~Sweep() {
        if (_removed > 0) {
            LOG_ERROR("Removed [%zu] %s", _removed, _what);
        }
        if (_failed > 0) {
            LOG_ERROR("Failed to remove [%zu] %s, the first [%s]", _failed, _what, _firstFailed.c_str());
        }
    }

    void remove(const std::string& path) {
        if (ConfBkpRemoveAll(path.c_str()) == 0) {
            ++_removed;
        } else if (_failed++ == 0) {
            _firstFailed = path;
        }
    }

private:
    const char* _what;
    size_t _removed = 0;
    size_t _failed = 0;
    std::string _firstFailed;
};

// What StagedFile, TemporaryFolder and the like name: the prefix, then six letters or digits.
bool isMadeName(const std::string& name, const std::string& prefix) {
    const size_t length = std::strlen(kRandomPart);
    return name.size() == prefix.size() + length && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Only the names that this system makes, so that nobody else's file is taken.
void removeLeftBehind(Sweep& sweep, const std::string& folder, const std::string& prefix, bool isFolder) {
    const auto names = listFolder(folder);
    for (const std::string& name : names ? *names : std::vector<std::string>()) {
        const std::string path = folder + '/' + name;
        struct stat status {};
        if (isMadeName(name, prefix) && lstat(path.c_str(), &status) == 0 &&
            (isFolder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode))) {
            sweep.remove(path);
        }
    }
}

// The settings trees that an import step replaces files in. The automatic backup's folder is left to the automatic
// backup: its keys change under a lock of their own, without the run lock.
constexpr const char* kSettingsTrees[] = {"/etc", "/usr/qorv/etc"};
constexpr char kAutoBackupFolder[] = "/etc/config_backup";

void sweepWorkingCopies() {
    Sweep sweep("working copies beside the settings, which an import step that did not end left");
    for (const char* tree : kSettingsTrees) {
        std::error_code error;
        for (fs::recursive_directory_iterator entry(tree, fs::directory_options::skip_permission_denied, error), end;
             !error && entry != end; entry.increment(error)) {
            const fs::file_status status = entry->symlink_status(error);
            if (fs::is_directory(status) && entry->path() == kAutoBackupFolder) {
                entry.disable_recursion_pending();
            } else if (fs::is_regular_file(status) && isMadeName(entry->path().filename(), kStagedPrefix)) {
                sweep.remove(entry->path());
            }
        }
    }
}

// A task that names its session and waits for another process to start it keeps its backup until the session
// expires; so does one that cannot be looked up.
bool isAwaitingStart(const std::string& taskId, const std::string& sessionId) {
    const Answer<> exists = taskExists(taskId);
    if (!exists.isFound()) {
        return exists.isUnknown();
    }
    const QORV::Backup::RestoreStatus task(taskId.c_str());
    return task.getStringProperty(task_key::kSession, "") == sessionId && !task.isFinished() &&
           QORV::Backup::TimedSession().load(sessionId);
}

// A claim whose holder is gone: nobody else would remove its backup before its session expires.
void removeDeadClaim(Sweep& sweep, const std::string& path, const std::string& taskToRun) {
    const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!fd || flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || fstat(fd.get(), &status) != 0 || status.st_nlink == 0) {
        return;
    }
    constexpr size_t kLargestClaim = 64UL * 1024;
    const auto text = readUpTo(fd.get(), kLargestClaim);
    const auto claim = text ? fromString(*text) : std::nullopt;
    if (claim && claim->isObject()) {
        const std::string taskId = textOf(*claim, "task");
        const std::string sessionId = textOf(*claim, "session");
        if (taskId == taskToRun || isAwaitingStart(taskId, sessionId)) {
            return;
        }
        // A call that works on the task, as a removal from another process, has it.
        std::optional<TaskLock> lock;
        if (!taskId.empty()) {
            Answer<TaskLock> taken = TaskLock::take(taskId);
            if (!taken.isFound()) {
                return;
            }
            lock.emplace(*std::move(taken));
        }
        const std::string root = textOf(*claim, "root");
        destroySession(sessionId);
        if (!root.empty()) {
            sweep.remove(root);
        }
        if (lock) {
            if (taskExists(taskId).isFound()) {
                HVN::Task(QORV::Backup::kRestoreTaskOwner, taskId).remove();
            }
            static_cast<void>(lock->removeWithTask());
        }
    }
    static_cast<void>(removeFile(path.c_str()));
}

void sweepDeadUnpacks(const std::string& taskToRun) {
    Sweep sweep("unpacked backups, which tasks whose callers did not end left");
    const auto names = listFolder(kClaimFolder);
    for (const std::string& name : names ? *names : std::vector<std::string>()) {
        // A claim is named with a dot until it is locked.
        if (!name.starts_with('.')) {
            removeDeadClaim(sweep, std::string(kClaimFolder) + '/' + name, taskToRun);
        }
    }
}

}  // namespace

void sweepDeadExports(const std::string& targetFolder) {
    Sweep sweep("working folders and archives, which an export that did not end left");
    // The volume that a dead export worked on may have no room now, so that no live one would work there.
    for (const std::string& root : temporaryRoots()) {
        removeLeftBehind(sweep, root, kWorkingPrefix, true);
    }
    if (!targetFolder.empty()) {
        removeLeftBehind(sweep, targetFolder, kStagedArchivePrefix, false);
    }
}

void sweepDeadRuns(const std::string& targetFolder, const std::string& taskToRun) {
    sweepDeadExports(targetFolder);
    sweepWorkingCopies();
    sweepDeadUnpacks(taskToRun);
}

}  // namespace confbkp
