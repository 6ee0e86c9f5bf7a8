#include "run/record.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <qorv/session.h>
#include <qorv/systemd.h>

#include <qorvconf-backup/restore_status.h>
#include <qorvconf-backup/utility.h>

#include "run/before_restore.h"
#include "run/common.h"
#include "run/lock_file.h"
#include "run/locks.h"
#include "run/task_lock.h"
#include "util/file.h"
#include "util/json.h"

// ---- The record of a running restore
//
// {"task": id, "root": working folder, "session": its session id, "stopped": the target that stopped the services,
//  "start_failed": true}.
// It outlives a power cut, after which the system starts its services by itself but nobody else would finish the task
// and remove its working folder.

namespace confbkp {
namespace {

using run::destroySession;
using run::isPresent;
using run::kStopRequest;
using run::removeFile;
using run::textOf;

constexpr char kStopped[] = "stopped";
// The import step tried to start the services and failed; only a later run tries again.
constexpr char kStartFailed[] = "start_failed";
constexpr char kRestoreTarget[] = "config-restore.target";
// Starting every service again may take minutes, and a second export that meets a dead restore waits for the first
// to have done so.
constexpr std::chrono::seconds kLongestRecoveryWait(300);
constexpr double kRecoveryPauseSeconds = 0.1;

// The record, absent when no restore left one, or unknown (logged) when it cannot be read.
Answer<Json::Value> loadRecord() {
    const auto text = readFile(kRestoreRecord);
    if (!text) {
        if (errno == ENOENT) {
            return Answer<Json::Value>::absent();
        }
        LOG_ERROR("Failed to read [%s], err=[%d/%m]", kRestoreRecord, errno);
        return Answer<Json::Value>::unknown();
    }
    if (auto record = fromString(*text); record && record->isObject()) {
        return Answer<Json::Value>::found(std::move(*record));
    }
    LOG_ERROR("[%s] holds no record of a restore", kRestoreRecord);
    return Answer<Json::Value>::unknown();
}

// A record that cannot be read stands for the worst: a restore that stopped every service.
Json::Value orWorst(const Answer<Json::Value>& record) {
    Json::Value worst(Json::objectValue);
    worst[kStopped] = kRestoreTarget;
    return record.valueOr(worst);
}

Json::Value readRecord() {
    return orWorst(loadRecord());
}

bool writeRecord(const Json::Value& record) {
    return makePrivateFolder(kRestoreRecordFolder) &&
           OR_LOG(toFile(record, kRestoreRecord, kSecretFile), "Failed to write [%s], err=[%d/%m]", kRestoreRecord,
                  errno);
}

// A restore that ended leaves the appliance its own again. What it noted goes first: a record without notes is a
// restore that changed nothing yet, while notes left without a record would be taken for the next restore's.
bool endRecord() {
    return forgetStateBeforeRestore() && removeFile(kStopRequest) && removeFile(kRestoreRecord);
}

bool markStopped(bool isStopped) {
    Json::Value record = isPresent(kRestoreRecord) ? readRecord() : Json::Value(Json::objectValue);
    if (isStopped) {
        record[kStopped] = kRestoreTarget;
        return writeRecord(record);
    }
    record.removeMember(kStopped);
    record.removeMember(kStartFailed);
    // The import step run by hand has a record only while the services are stopped.
    return textOf(record, "task").empty() ? endRecord() : writeRecord(record);
}

// Whether the import step of the recorded restore has run to its end. One that was killed leaves "running".
constexpr char kStep[] = "step";
constexpr char kStepRunning[] = "running";
constexpr char kStepEnded[] = "ended";

bool markStep(const char* state) {
    // The import step run by hand has no record to mark.
    if (!isPresent(kRestoreRecord)) {
        return true;
    }
    Json::Value record = readRecord();
    record[kStep] = state;
    return writeRecord(record);
}

// Logged where it fails; the start has failed either way.
void markStartFailed() {
    if (isPresent(kRestoreRecord)) {
        Json::Value record = readRecord();
        record[kStartFailed] = true;
        static_cast<void>(writeRecord(record));
    }
}
// The task to run again is only finished: it starts over at once. Any other has no caller left to remove it.
void putAwayDeadTask(const Json::Value& record, const std::string& taskToRun) {
    const std::string taskId = textOf(record, "task");
    const Answer<> exists = taskId.empty() ? Answer<>::absent() : taskExists(taskId);
    if (!exists.isFound()) {
        // A task that cannot be looked up is the dead run's too, unless it is the one about to run again.
        if (!exists.isUnknown() || taskId != taskToRun) {
            static_cast<void>(removeUnpackedBackup(textOf(record, "root"), textOf(record, "session")));
        }
        return;
    }
    if (taskId == taskToRun) {
        QORV::Backup::RestoreStatus task(taskId.c_str());
        if (!task.isFinished()) {
            task.failedSet();
            task.finish(false);
        }
        return;
    }
    static_cast<void>(removeUnpackedBackup(textOf(record, "root"), textOf(record, "session")));
    static_cast<void>(removeTask(taskId));
}

}  // namespace

bool removeUnpackedBackup(const std::string& root, const std::string& sessionId) {
    destroySession(sessionId);
    return OR_LOG(root.empty() || ConfBkpRemoveAll(root.c_str()) == 0, "ConfBkpRemoveAll() failed, szRoot=[%s]",
                  root.c_str());
}

bool noteRestore(const std::string& taskId, const std::string& root, const std::string& sessionId) {
    Json::Value record(Json::objectValue);
    record["task"] = taskId;
    record["root"] = root;
    record["session"] = sessionId;
    return writeRecord(record);
}

bool recoverDeadRestore(const std::string& taskToRun) {
    if (hasRestoreRecord().isAbsent()) {
        return true;
    }
    // Two exports may find it together: one puts things right while the other waits, and then finds it gone.
    const FileDescriptor lock = run::openLock(kRecordLockName);
    if (!lock ||
        !run::takeWithinPauses(lock, LOCK_EX, kRecordLockName, kLongestRecoveryWait, kRecoveryPauseSeconds).isFound()) {
        return false;
    }
    const Answer<Json::Value> found = loadRecord();
    if (found.isAbsent()) {
        return true;
    }
    const Json::Value record = orWorst(found);
    LOG_ERROR("The restore of task [%s] ended before it was over; putting back what it left",
              textOf(record, "task").c_str());
    if (record[kStopped].isString() && !QORV::Backup::ConfbkpStartAllServices()) {
        return false;
    }
    putAwayDeadTask(record, taskToRun);
    // What the dead run noted stays, and the restore run again judges by it; but a step that ran to its end, whose
    // caller alone died, left the appliance whole.
    if (textOf(record, kStep) == kStepEnded) {
        return endRecord();
    }
    return removeFile(kStopRequest) && removeFile(kRestoreRecord);
}

ImportStepMark::ImportStepMark() : _isMarked(markStep(kStepRunning)) {}

ImportStepMark::~ImportStepMark() {
    if (_isMarked && !markStep(kStepEnded)) {
        LOG_ERROR("Failed to note that the import step ended");
    }
}

Answer<> hasRestoreRecord() {
    struct stat status {};
    if (lstat(kRestoreRecord, &status) == 0) {
        return Answer<>::found();
    }
    if (errno == ENOENT) {
        return Answer<>::absent();
    }
    LOG_ERROR("Failed to look for [%s], err=[%d/%m]", kRestoreRecord, errno);
    return Answer<>::unknown();
}

Answer<> isRecordedRestore(const std::string& taskId) {
    const Answer<Json::Value> record = loadRecord();
    if (!record.isFound()) {
        return record.isAbsent() ? Answer<>::absent() : Answer<>::unknown();
    }
    return Answer<>::of(textOf(*record, "task") == taskId);
}

bool endRestore() {
    if (hasRestoreRecord().isAbsent()) {
        return true;
    }
    const Json::Value record = readRecord();
    if (record[kStartFailed].asBool()) {
        return false;
    }
    if (record[kStopped].isString()) {
        LOG_ERROR("The import step ended with the services stopped");
        if (!QORV::Backup::ConfbkpStartAllServices()) {
            return false;
        }
    }
    // A step that was killed did not end the restore: what it noted stays for the restore run again.
    if (textOf(record, kStep) == kStepRunning) {
        LOG_ERROR("The import step of task [%s] ended before it was over", textOf(record, "task").c_str());
        return removeFile(kStopRequest) && removeFile(kRestoreRecord);
    }
    return endRecord();
}

int restoreRefusal(const RunLock::Taken& refused, Where where) {
    // Any other reason was logged where the lock could not be had.
    if (!refused.isAbsent()) {
        return QORV::Backup::RestoreStatus::kGeneralFailure;
    }
    LOG_ERROR_AT(where, "A restore or an export of the configuration is running, so this restore is refused");
    return QORV::Backup::RestoreStatus::kRestoreRunning;
}

}  // namespace confbkp

namespace QORV::Backup {

using confbkp::kRestoreTarget;
using confbkp::markStartFailed;
using confbkp::markStopped;

bool ConfbkpStopAllServices() {
    LOG_ERROR("Stop all services for config restore");
    if (!markStopped(true)) {
        return false;
    }
    if (!QORVSystemdIsolateTarget(kRestoreTarget, nullptr)) {
        LOG_PLATFORM_ERROR("QORVSystemdIsolateTarget() failed");
        // Nothing will be started again after a stop that failed.
        static_cast<void>(markStopped(false));
        return false;
    }
    return true;
}

bool ConfbkpStartAllServices() {
    LOG_ERROR("Import finished, Start all services");
    const bool isReloaded = QORVSystemdDaemonReload();
    if (!isReloaded) {
        LOG_PLATFORM_ERROR("QORVSystemdDaemonReload() failed");
    }
    const bool isStarted = QORVSystemdIsolateToDefaultTarget();
    if (!isStarted) {
        LOG_PLATFORM_ERROR("QORVSystemdIsolateToDefaultTarget() failed");
    }
    if (!isReloaded || !isStarted) {
        markStartFailed();
        return false;
    }
    return markStopped(false);
}

}  // namespace QORV::Backup
