#include "confbkp_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include <qorv/session.h>
#include <qorv/systemd.h>

#include <qorvconf-backup/restore_status.h>
#include <qorvconf-backup/utility.h>

#include "confbkp_task_keys.h"
#include "util/before_restore.h"
#include "util/file.h"
#include "util/json.h"
#include "util/locks.h"

namespace fs = std::filesystem;

// ---- The record of a running restore
//
// {"task": id, "root": working folder, "session": its session id, "stopped": the target that stopped the services,
//  "start_failed": true}.
// It outlives a power cut, after which the system starts its services by itself but nobody else would finish the task
// and remove its working folder.

namespace confbkp {
namespace {

constexpr char kStopped[] = "stopped";
// The import step tried to start the services and failed; only a later run tries again.
constexpr char kStartFailed[] = "start_failed";
constexpr char kRestoreTarget[] = "config-restore.target";
// Made when the caller of an import step passes a signal on, and gone with the record.
constexpr char kStopRequest[] = "/var/lib/qorvconf-backup/stop";

bool isPresent(const char* path) {
    struct stat status {};
    return lstat(path, &status) == 0;
}

bool removeFile(const char* path) {
    return OR_LOG(unlink(path) == 0 || errno == ENOENT, "Failed to remove [%s], err=[%d/%m]", path, errno);
}

// A record that cannot be read stands for the worst: a restore that stopped every service.
Json::Value readRecord() {
    if (auto record = fromFile(kRestoreRecord); record && record->isObject()) {
        return *record;
    }
    LOG_ERROR("Failed to read [%s], err=[%d/%m]", kRestoreRecord, errno);
    Json::Value unknown(Json::objectValue);
    unknown[kStopped] = kRestoreTarget;
    return unknown;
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

std::string textOf(const Json::Value& record, const char* key) {
    const Json::Value& value = record[key];
    return value.isString() ? value.asString() : "";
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

// The session goes before its folder: the platform finds it by that folder.
void destroySession(const std::string& sessionId) {
    if (QORV::Backup::TimedSession session; !sessionId.empty() && session.load(sessionId) && !session.destroy()) {
        LOG_ERROR("failed to destroy session.");
    }
}

// The task to run again is only finished: it starts over at once. Any other has no caller left to remove it.
void putAwayDeadTask(const Json::Value& record, const std::string& taskToRun) {
    const std::string taskId = textOf(record, "task");
    if (taskId.empty() || !HVN::TaskUtil::checkTaskExists(QORV::Backup::kRestoreTaskOwner, taskId)) {
        static_cast<void>(removeUnpackedBackup(textOf(record, "root"), textOf(record, "session")));
        return;
    }
    QORV::Backup::RestoreStatus task(taskId.c_str());
    if (taskId == taskToRun) {
        if (!task.isFinished()) {
            task.failedSet();
            task.finish(false);
        }
        return;
    }
    static_cast<void>(removeUnpackedBackup(textOf(record, "root"), textOf(record, "session")));
    task.remove();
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
    const FileDescriptor fd(open(kRestoreRecord, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        return errno == ENOENT || OR_LOG(false, "Failed to open [%s], err=[%d/%m]", kRestoreRecord, errno);
    }
    // Two exports may find it together: one puts things right while the other waits, and then finds it gone.
    struct stat status {};
    if (TEMP_FAILURE_RETRY(flock(fd.get(), LOCK_EX)) != 0 || fstat(fd.get(), &status) != 0) {
        LOG_ERROR("Failed to lock [%s], err=[%d/%m]", kRestoreRecord, errno);
        return false;
    }
    if (status.st_nlink == 0) {
        return true;
    }
    const Json::Value record = readRecord();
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

bool hasRestoreRecord() {
    return isPresent(kRestoreRecord);
}

bool isRecordedRestore(const std::string& taskId) {
    return hasRestoreRecord() && textOf(readRecord(), "task") == taskId;
}

bool endRestore() {
    if (!hasRestoreRecord()) {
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

int restoreRefusal(Where where) {
    // Any other reason was logged where the lock could not be had.
    if (errno != EWOULDBLOCK) {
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

// ---- Sweeping what dead runs left

namespace confbkp {
namespace {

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
// expires.
bool isAwaitingStart(const std::string& taskId, const std::string& sessionId) {
    if (!HVN::TaskUtil::checkTaskExists(QORV::Backup::kRestoreTaskOwner, taskId)) {
        return false;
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
        const std::string root = textOf(*claim, "root");
        destroySession(sessionId);
        if (!root.empty()) {
            sweep.remove(root);
        }
        if (!taskId.empty() && HVN::TaskUtil::checkTaskExists(QORV::Backup::kRestoreTaskOwner, taskId)) {
            HVN::Task(QORV::Backup::kRestoreTaskOwner, taskId).remove();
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

std::mutex claimsGuard;
// Never destroyed: a process that ends without removing its tasks leaves their claims for a sweep to judge.
std::map<std::string, UnpackClaim>& heldClaims() {
    static auto* claims = new std::map<std::string, UnpackClaim>;
    return *claims;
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

// ---- Claims on unpacked backups

std::optional<UnpackClaim> UnpackClaim::make() {
    if (!makePrivateFolder(kRestoreRecordFolder) || !makePrivateFolder(kClaimFolder)) {
        return std::nullopt;
    }
    std::string path = std::string(kClaimFolder) + "/.claim_XXXXXX";
    FileDescriptor fd(mkostemp(path.data(), O_CLOEXEC));
    if (!fd || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        LOG_ERROR("Failed to claim a session in [%s], err=[%d/%m]", kClaimFolder, errno);
        if (fd) {
            unlink(path.c_str());
        }
        return std::nullopt;
    }
    // Locked before a sweep can see it.
    std::string visible = path;
    visible.erase(visible.rfind('/') + 1, 1);
    if (rename(path.c_str(), visible.c_str()) != 0) {
        LOG_ERROR("Failed to claim a session as [%s], err=[%d/%m]", visible.c_str(), errno);
        unlink(path.c_str());
        return std::nullopt;
    }
    return UnpackClaim(std::move(visible), std::move(fd));
}

UnpackClaim::~UnpackClaim() {
    if (_fd) {
        static_cast<void>(removeFile(_path.c_str()));
    }
}

bool UnpackClaim::name(const std::string& taskId, const std::string& sessionId, const std::string& root) {
    Json::Value claim(Json::objectValue);
    claim["task"] = taskId;
    claim["session"] = sessionId;
    claim["root"] = root;
    return OR_LOG(ftruncate(_fd.get(), 0) == 0 && writeAll(_fd.get(), toString(claim)) && fsync(_fd.get()) == 0,
                  "Failed to write [%s], err=[%d/%m]", _path.c_str(), errno);
}

void keepClaim(const std::string& taskId, UnpackClaim claim) {
    const std::scoped_lock guard(claimsGuard);
    heldClaims().insert_or_assign(taskId, std::move(claim));
}

void dropClaim(const std::string& taskId) {
    const std::scoped_lock guard(claimsGuard);
    heldClaims().erase(taskId);
}

// ---- Stopping at a step's boundary

namespace {

constexpr std::array kStopSignals = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t askedToStop = 0;
volatile sig_atomic_t signalToPassOn = 0;

void noteStop(int) {
    askedToStop = 1;
}

// Only what a signal handler may call.
void passOn(int signal) {
    signalToPassOn = signal;
    const int fd = open(kStopRequest, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kSecretFile);
    if (fd >= 0) {
        close(fd);
    }
}

// With SA_RESTART, so that what the signal comes into carries on as it would have.
void handle(void (*handler)(int), struct sigaction (&before)[3], const bool* only = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        if (!only || only[i]) {
            sigaction(kStopSignals[i], &action, &before[i]);
        }
    }
}

}  // namespace

StopOnSignals::StopOnSignals() {
    askedToStop = 0;
    handle(noteStop, _before);
}

StopOnSignals::~StopOnSignals() {
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        sigaction(kStopSignals[i], &_before[i], nullptr);
    }
}

bool isStopAsked() {
    return askedToStop != 0 || isPresent(kStopRequest);
}

PassSignalsOn::PassSignalsOn() {
    signalToPassOn = 0;
    static_cast<void>(makePrivateFolder(kRestoreRecordFolder) && removeFile(kStopRequest));
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        struct sigaction current {};
        _isHandled[i] = sigaction(kStopSignals[i], nullptr, &current) == 0 && current.sa_handler != SIG_IGN;
    }
    handle(passOn, _before, _isHandled);
}

PassSignalsOn::~PassSignalsOn() {
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        if (_isHandled[i]) {
            sigaction(kStopSignals[i], &_before[i], nullptr);
        }
    }
    if (const int signal = signalToPassOn; signal != 0) {
        signalToPassOn = 0;
        raise(signal);
    }
}

}  // namespace confbkp
