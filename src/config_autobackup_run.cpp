// A run of the automatic backup, from its request to the local file. config_autobackup_upload.cpp takes over there.

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <qorv/api_socket.h>
#include <qorv/process.h>

#include <qorvconf-backup/backup.h>

#include "config_autobackup.h"
#include "run/run_lock.h"
#include "run/sweeps.h"
#include "util/file.h"
#include "util/log.h"

using namespace confbkp;
using namespace QORV::Backup;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultSettleSeconds = 600;
/// A restore of many accounts takes long on a real appliance.
constexpr int kDefaultRestoreWaitSeconds = 3600;
constexpr double kRunPauseSeconds = 1;
constexpr char kStatusSuccess[] = "success";
constexpr char kNoteSeparator[] = "; ";

/// How old the cloud copy of an unchanged configuration may get.
constexpr std::chrono::nanoseconds kLongestIdleTime = std::chrono::days(14);

std::string& runNote() {
    static std::string note;
    return note;
}

// What a run waits for before it exports, the run before it and a restore, shares one bound.
Clock::time_point& waitsEnd() {
    static Clock::time_point end;
    return end;
}

void startWaiting() {
    OptionMap settings;
    const int seconds = OR_LOG(ConfigAutoBackup::getConfigOpt(settings), "failed to get auto backup config")
                            ? std::max(0, settings.optInt(setting::kRestoreWaitSeconds, kDefaultRestoreWaitSeconds))
                            : kDefaultRestoreWaitSeconds;
    waitsEnd() = Clock::now() + std::chrono::seconds(seconds);
}

unsigned secondsLeftToWait() {
    const auto left = std::chrono::ceil<std::chrono::seconds>(waitsEnd() - Clock::now());
    return static_cast<unsigned>(std::max<long long>(0, left.count()));
}

long long now() {
    return std::time(nullptr);
}

void announceStatus() {
    QORV::APISocket::Emit("QORV.Backup.Config.AutoBackup", 1, "status", "@administrators", "");
}

// A run that failed or was killed may have replaced the cloud copy by a bad one, or not yet by one under new keys.
// The next run therefore uploads as an immediate one does, whatever has changed.
bool beginBackupStatus(bool& mustUpload) {
    OptionMap settings;
    if (!OR_LOG(ConfigAutoBackup::getConfigOpt(settings), "failed to get option map when _startAutoBackup")) {
        return false;
    }
    mustUpload |= settings.optString(setting::kStatus, "") != kStatusSuccess;
    const bool isSaved = OR_LOG(settings.optSet(setting::kStatus, "backingup"), "failed to set status to backingup") &&
                         OR_LOG(watchSpace(settings.optSectionSave()), "failed to save status to backingup");
    if (isSaved) {
        announceStatus();
    }
    return isSaved;
}

bool setSuccessTimes(OptionMap& settings) {
    long long clock = 0;
    return settings.optSet(setting::kLastSuccessTime, now()) && ConfigAutoBackupCommon::getMonotonicNsec(clock) &&
           settings.optSet(setting::kLastSuccessClock, clock);
}

// The success times are those of the last upload, so a run that had nothing to upload leaves them.
bool writeBackupStatus(bool succeeded, bool skippedCloud) {
    OptionMap settings;
    const bool isWritten =
        OR_LOG(ConfigAutoBackup::getConfigOpt(settings),
               "failed to get config option map when setting backup status") &&
        OR_LOG(settings.optSet(setting::kStatus, succeeded ? kStatusSuccess : "fail") &&
                   settings.optSet(setting::kStatusNote, runNote()) &&
                   (succeeded ? skippedCloud || setSuccessTimes(settings)
                              : settings.optSet(setting::kLastFailTime, now())),
               "failed to set the backup status") &&
        OR_LOG(watchSpace(settings.optSectionSave()), "failed to save the backup status, errno %d, %m", errno);
    announceStatus();
    return isWritten;
}

// A run whose success cannot be recorded fails, so that no finished run is left "backingup" while it says success;
// its failure may still be recorded.
bool setBackupStatus(bool succeeded, bool skippedCloud) {
    if (writeBackupStatus(succeeded, skippedCloud)) {
        return true;
    }
    if (succeeded) {
        writeBackupStatus(false, skippedCloud);
    }
    return false;
}

bool wasUploadedLately(const OptionMap& settings, const std::string& md5) {
    long long then = 0;
    long long clock = 0;
    if (!settings.optGet(setting::kLastSuccessClock, then) ||
        !OR_LOG(ConfigAutoBackupCommon::getMonotonicNsec(clock),
                "WARN: failed to get monotonic time when check expire max idle time")) {
        return false;
    }
    // Unsigned, so that a clock that a restart has set back counts as long ago.
    const uint64_t idleTime = static_cast<uint64_t>(clock) - static_cast<uint64_t>(then);
    return std::cmp_less_equal(idleTime, kLongestIdleTime.count()) &&
           md5 == settings.optString(setting::kLastCloudContent, "");
}

// New keys and another online account both leave the private key unwrapped, and neither has a cloud copy yet.
bool areKeysWrapped() {
    ConfigAutoBackup::LocalKeyConfig keys;
    return keys.load() && !keys.priKey_kms.empty();
}

bool exportTo(const ScopedTempFile& file, std::string& md5) {
    const char* path = file.getPath().c_str();
    return OR_LOG(watchSpace(file.isValid()), "Error: no space to create temp kfg, errno %d, %m", errno) &&
           OR_LOG(watchProgramSpace(ConfigBackup::exportKfg(path)), "failed to QORVConfBkpExport, path=[%s]", path) &&
           OR_LOG(ConfigAutoBackupCommon::getFileMD5Hex(path, md5), "failed to get MD5 of kfg %s, errno %d, %m", path,
                  errno);
}

// Only a run that is alone may take these for a dead run's: an export elsewhere may be staging its archive here. The
// export inside this run finds this run's own hold on the run lock and never runs alone, so what dead exports, restores
// and runs left is swept here, as an export sweeps it.
void sweepDeadRunsHere() {
    sweepDeadRuns(kAutoBackupFolder);
    if (!removeFilesByPrefix(kAutoBackupFolder, kRunFilePrefix) ||
        !removeFilesByPrefix(kAutoBackupFolder, kStagedPrefix)) {
        LOG_ERROR("WARN: failed to clean backup cache file");
    }
}

// A backup taken during a restore would hold a mixture of the old configuration and the new one.
std::optional<RunLock> waitForRestore() {
    const unsigned seconds = secondsLeftToWait();
    RunLock::Taken lock = RunLock::forExportWaiting(seconds, sweepDeadRunsHere);
    if (lock.isAbsent()) {
        LOG_ERROR("a restore has been running for %u seconds: no backup was made, the last one is kept", seconds);
        noteInStatus("a restore was running: no backup was made, and the last one is kept");
    }
    return lock.isFound() ? std::optional<RunLock>(*std::move(lock)) : std::nullopt;
}

}  // namespace

void confbkp::noteInStatus(const std::string& note) {
    std::string& notes = runNote();
    notes += (notes.empty() ? "" : kNoteSeparator) + note;
}

ScopedTempFile confbkp::newRunFile(const char* extension) {
    return {Path::join(kAutoBackupFolder, kRunFilePrefix) + extension, true};
}

bool confbkp::removeFilesByPrefix(const std::string& dir, const std::string& prefix, const std::string& keep) {
    const auto names = listFolder(dir);
    const auto removeIfMeant = [&](const std::string& name) {
        const std::string path = Path::join(dir, name);
        struct stat status {};
        const bool isMeant =
            name.starts_with(prefix) && name != keep && lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
        return OR_LOG(!isMeant || unlink(path.c_str()) == 0, "failed to unlink file [%s], errno %d, %m", path.c_str(),
                      errno);
    };
    return OR_LOG(names, "failed to opendir %s, errno %d, %m", dir.c_str(), errno) &&
           std::ranges::all_of(*names, removeIfMeant);
}

bool ConfigAutoBackup::autoBackup(bool isImmediate) try {
    OptionMap settings;
    if (!OR_LOG(getConfigOpt(settings), "failed to get auto backup config")) {
        return false;
    }
    if (!settings.optBool(setting::kEnable, false)) {
        return true;
    }
    // A request that cannot start its run still says so, unless a run under way owns the status.
    const auto recordFailure = [this](const char* note) {
        if (_lock()) {
            runNote() = note;
            setBackupStatus(false, false);
            _unlock();
        }
    };
    if (!OnlineAccount::read(_setError)) {
        recordFailure("the online account could not be read: no backup was made");
        return false;
    }
    const pid_t child = BRIKCProcFork();
    if (child < 0) {
        LOG_ERROR("fork failed, [0x%04X %s:%d]", PLATFORM_ERROR);
        _setError(kAutoBackupFailed);
        _LogAndNotification(getError());
        recordFailure("the run could not be started: no backup was made");
        return false;
    }
    if (child > 0) {
        return true;
    }

    // The child must never come back to the caller's code: not by an exception, and not by the exit handlers.
    immediate = isImmediate;
    const bool isDone = _prepareAutoBackup();
    if (!isDone) {
        _LogAndNotification(getError());
        LOG_ERROR("failed to prepare auto backup in background");
    }
    _exit(isDone ? EXIT_SUCCESS : EXIT_FAILURE);
} catch (...) {
    return failOnException(false);
}

// Of requests that follow each other closely, only the last one runs.
bool ConfigAutoBackup::_prepareAutoBackup() try {
    constexpr const char* kKey = setting::kLastRequestClock;
    long long thisRequest = 0;
    OptionMap settings;
    if (!OR_LOG(ConfigAutoBackupCommon::getMonotonicNsec(thisRequest),
                "failed to get modify time when prepare backup, errno %d, %m", errno) ||
        !OR_LOG(getConfigOpt(settings), "failed to get auto backup config") ||
        !OR_LOG(settings.optSet(kKey, thisRequest), "failed to set value of key [%s]", kKey) ||
        !OR_LOG(watchSpace(settings.optSectionSave()), "failed to save auto backup config, errno: %d, %m", errno)) {
        return false;
    }
    if (!immediate) {
        BRIKCSleep(std::max(0, settings.optInt(setting::kSettleSeconds, kDefaultSettleSeconds)));
    }
    long long lastRequest = 0;
    if (!OR_LOG(getConfigOpt(settings), "failed to get auto backup config") ||
        !OR_LOG(settings.optGet(kKey, lastRequest), "failed to get auto backup config [%s], errno: %d, %m", kKey,
                errno)) {
        return false;
    }
    // An older request here is no successor: a run under way has saved settings that it loaded before this request.
    if (lastRequest > thisRequest) {
        return true;
    }
    // Automatic backup may have been turned off during the wait.
    return !settings.optBool(setting::kEnable, false) || _startAutoBackup();
} catch (...) {
    return failOnException(false);
}

// A run asked for at once waits for the run before it; a scheduled one leaves the day's backup to the run under way,
// which owns the status until it ends.
bool ConfigAutoBackup::_startAutoBackup() {
    runNote().clear();  // A process may run more than once; each run's status says only what that run met.
    startWaiting();
    bool isLocked = _lock();
    while (!isLocked && errno == EWOULDBLOCK && immediate && secondsLeftToWait() > 0) {
        BRIKCSleep(kRunPauseSeconds);
        isLocked = _lock();
    }
    if (!isLocked && errno == EWOULDBLOCK) {
        LOG_ERROR("another automatic backup is running, so this request makes no backup%s",
                  immediate ? ", though it waited as long as restore_wait_sec allows" : "");
        return !immediate;
    }
    const bool succeeded = OR_LOG(isLocked, "failed to lock when backup begin") && _runSteps();
    const bool isRecorded = setBackupStatus(succeeded, skipCloud);
    if (isLocked) {
        _unlock();
    }
    return succeeded && isRecorded;
}

bool ConfigAutoBackup::_runSteps() try {
    std::optional<RunLock> restoreLock = waitForRestore();
    if (!OR_LOG(restoreLock, "failed to take the restore lock")) {
        return false;
    }
    const bool isExported = OR_LOG(_checkTZoneAndRegenCronJob(), "failed to check and regenerate cronjob") &&
                            beginBackupStatus(immediate) &&
                            OR_LOG(_solveInstallIdInconsistency(), "failed to solve installation id inconsistency") &&
                            OR_LOG(_localBackup(), "failed to backup local");
    // The upload may retry for many minutes, and a restore that came meanwhile would be refused.
    restoreLock.reset();
    return isExported && OR_LOG(skipCloud || _cloudBackup(), "failed to backup cloud");
} catch (...) {
    return failOnException(false);
}

bool ConfigAutoBackup::_localBackup() {
    ScopedTempFile fresh = newRunFile(".kfg");
    std::string md5;
    OptionMap settings;
    if (!exportTo(fresh, md5) || !OR_LOG(getConfigOpt(settings), "failed to get config file") ||
        !OR_LOG(settings.optSet(setting::kLastCheckTime, now()), "failed to set opt %s", setting::kLastCheckTime)) {
        return false;
    }
    if (!immediate && wasUploadedLately(settings, md5) && areKeysWrapped()) {
        skipCloud = true;
        return OR_LOG(watchSpace(settings.optSectionSave()), "failed to save option map after md5 check, errno %d, %m",
                      errno);
    }
    return OR_LOG(fresh.rename(kLocalBackup), "failed to rename %s to %s, errno %d, %m", fresh.getPath().c_str(),
                  kLocalBackup, errno) &&
           OR_LOG(settings.optSet(setting::kLastLocalContent, md5), "failed to update local kfg content") &&
           OR_LOG(watchSpace(settings.optSectionSave()), "failed to save option map");
}

// Never waits: false with errno EWOULDBLOCK, unlogged, while another run holds the lock.
bool ConfigAutoBackup::_lock() {
    if (lockFd >= 0) {
        LOG_ERROR("Already call lock but unlock has not been called, lockFd %d", lockFd);
        return false;
    }
    lockFd = Path::createIpcLockFile(lockName);
    if (lockFd < 0) {
        LOG_ERROR("failed to get lock file, errno %d, %m", errno);
        return false;
    }
    if (TEMP_FAILURE_RETRY(flock(lockFd, LOCK_EX | LOCK_NB)) != 0) {
        const int reason = errno;
        if (close(std::exchange(lockFd, -1)) != 0) {
            LOG_ERROR("failed to close lock file");
        }
        if (reason != EWOULDBLOCK) {
            LOG_ERROR("failed to lock, errno %d", reason);
        }
        errno = reason;
        return false;
    }
    return true;
}

bool ConfigAutoBackup::_unlock() {
    if (!OR_LOG(lockFd >= 0, "call unlock before lock") ||
        !OR_LOG(flock(lockFd, LOCK_UN) == 0, "failed to unlock %d", lockFd)) {
        return false;
    }
    if (close(lockFd) != 0) {
        LOG_ERROR("failed to close lock fd %d", lockFd);
    }
    lockFd = -1;
    return true;
}
