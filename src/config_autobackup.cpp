// The settings of the automatic backup, turning it on and off, and its schedule.

#include "config_autobackup.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include <qorv/cron.h>
#include <qorv/system.h>
#include <qorv/systemd.h>

#include "util/log.h"
#include "util/strings.h"
#include "util/system.h"

using namespace confbkp;
using QORV::Backup::OptionMap;

namespace {

constexpr char kSettingsFile[] = "/etc/config_backup/config_autobackup.conf";
constexpr char kSettingsSection[] = "autobackup";
constexpr char kBootUnit[] = "config-backup-bootup.service";
constexpr char kCronJob[] = "configautobackup";

constexpr uint32_t kEventFailed = 0x12100300;
constexpr uint32_t kEventNoSpace = 0x12100301;
constexpr uint32_t kEventCloudFailed = 0x12100302;
constexpr uint32_t kEventNoAccount = 0x12100304;
constexpr uint32_t kEventEnabled = 0x12100305;
constexpr uint32_t kEventDisabled = 0x12100306;

constexpr int kSecondsPerHour = 3600;

bool loadSettings(OptionMap& settings) {
    return OR_LOG(settings.optSectionLoad(kSettingsFile, kSettingsSection, -1),
                  "failed to load config file [%s], errno: %d, %m", kSettingsFile, errno);
}

bool createSettings(OptionMap& settings) {
    return OR_LOG(mkdir(kAutoBackupFolder, kAutoBackupFolderMode) == 0 || errno == EEXIST,
                  "failed to mkdir [%s], errno: %d, %m", kAutoBackupFolder, errno) &&
           OR_LOG(settings.optSectionCreate(kSettingsFile, kSettingsSection, false),
                  "failed to create config file [%s], errno: %d, %m", kSettingsFile, errno);
}

template <class Value>
bool setOption(OptionMap& settings, const char* key, const Value& value) {
    return OR_LOG(settings.optSet(key, value), "failed to set option [%s], errno: %d, %m", key, errno);
}

bool clearOption(OptionMap& settings, const char* key) {
    return OR_LOG(settings.optSet(key, false), "failed to disable option [%s], errno: %d, %m", key, errno);
}

// Logs the undo step that failed; the others go on.
void undo(bool succeeded, const char* step, Where where = Where()) {
    if (!succeeded) {
        LOG_ERROR_AT(where, "failed to undo %s", step);
    }
}

void undoWithErrno(bool succeeded, const char* step, Where where = Where()) {
    if (!succeeded) {
        LOG_ERROR_AT(where, "failed to undo %s, errno: %d, %m", step, errno);
    }
}

void putEnableBack(OptionMap& settings, bool wasEnabled) {
    undoWithErrno(settings.optSet(setting::kEnable, wasEnabled) && settings.optSectionSave(), "set option");
}

bool saveSettings(const OptionMap& settings) {
    return OR_LOG(settings.optSectionSave(), "failed to save auto backup config, errno: %d, %m", errno);
}

bool enableBootupService() {
    const Answer<> isEnabled = isUnitEnabled(kBootUnit);
    if (isEnabled.isUnknown()) {
        return false;
    }
    if (isEnabled.isAbsent() && !QORVSystemdEnable(kBootUnit)) {
        LOG_PLATFORM_ERROR("failed to enable service");
        return false;
    }
    return true;
}

bool disableBootupService() {
    if (!QORVSystemdDisable(kBootUnit)) {
        LOG_PLATFORM_ERROR("failed to disable service");
        return false;
    }
    return true;
}

// In seconds.
std::optional<int> offsetFromUtc() {
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    return localtime_r(&now, &local) ? std::optional<int>(local.tm_gmtoff) : std::nullopt;
}

// The local hours in which the job may run: 05:00 to 22:59 UTC or thereabouts, whatever the zone. A cron range cannot
// span midnight, so one that would is cut to its longer side.
std::pair<int, int> hourRange(int offset) {
    constexpr int kLastHour = 23;
    const int shift = (offset - kSecondsPerHour) / kSecondsPerHour;
    const auto localHour = [shift](int hour) { return ((hour + shift) % 24 + 24) % 24; };
    const int start = localHour(6);
    const int end = localHour(kLastHour);
    if (end >= start) {
        return {start, end};
    }
    return kLastHour - start >= end ? std::pair(start, kLastHour) : std::pair(0, end);
}

Json::Value cronJobFor(int offset) {
    const auto [start, end] = hourRange(offset);
    Json::Value job;
    job["name"] = kCronJob;
    job["cmd"] = "/usr/qorv/bin/qorvconfbkp autobackup";
    job["user"] = "root";
    job["period"] = "crontab";
    job["crontab"] = "~ " + std::to_string(start) + '~' + std::to_string(end) + " * * *";
    return job;
}

uint32_t failureEvent(AutoBackupError code) {
    switch (code) {
        case kAutoBackupNoSpace:
            return kEventNoSpace;
        case kAutoBackupCloudFailed:
            return kEventCloudFailed;
        case kAutoBackupNoAccount:
            return kEventNoAccount;
        default:
            return kEventFailed;
    }
}

}  // namespace

AutoBackupError ConfigAutoBackup::_err = kAutoBackupFailed;

AutoBackupError ConfigAutoBackup::getError() {
    return _err;
}

void ConfigAutoBackup::_setError(AutoBackupError code) {
    _err = code;
}

bool confbkp::watchSpace(bool succeeded) {
    if (!succeeded && errno == ENOSPC) {
        ConfigAutoBackup::_setError(kAutoBackupNoSpace);
    }
    return succeeded;
}

bool confbkp::watchProgramSpace(bool succeeded) {
    if (!succeeded && ranOutOfSpace(kAutoBackupFolder)) {
        ConfigAutoBackup::_setError(kAutoBackupNoSpace);
    }
    return succeeded;
}

bool ConfigAutoBackup::getConfigOpt(OptionMap& map) try {
    if (access(kSettingsFile, F_OK) == 0) {
        return loadSettings(map);
    }
    return OR_LOG(errno == ENOENT, "failed to access file [%s], errno: %d, %m", kSettingsFile, errno) &&
           createSettings(map);
} catch (...) {
    return failOnException(false);
}

bool ConfigAutoBackup::isConfigOptSet(bool& isSet) try {
    isSet = false;
    if (access(kSettingsFile, F_OK) != 0) {
        return OR_LOG(errno == ENOENT, "failed to access file [%s], errno %d, %m", kSettingsFile, errno);
    }
    OptionMap settings;
    if (!loadSettings(settings)) {
        return false;
    }
    std::string method;
    isSet = settings.optGet(setting::kEncMethod, method, false);
    return true;
} catch (...) {
    return failOnException(false);
}

bool ConfigAutoBackup::_createCronJob() {
    const auto offset = offsetFromUtc();
    OptionMap settings;
    return OR_LOG(offset, "failed to get locale time info") &&
           OR_LOG(QORV::QORVCrond::ConfigManager(kCronJob, false).Save(cronJobFor(*offset)),
                  "Error: crond config manager failed to save") &&
           OR_LOG(getConfigOpt(settings), "failed to get option map after save cronjob") &&
           OR_LOG(settings.optSet(setting::kCronTimeZone, *offset / kSecondsPerHour), "failed to set timezone") &&
           OR_LOG(settings.optSectionSave(), "failed to save timezone");
}

bool ConfigAutoBackup::_removeCronJob() {
    return QORV::QORVCrond::ConfigManager(kCronJob, false).Remove();
}

bool ConfigAutoBackup::_checkTZoneAndRegenCronJob() {
    OptionMap settings;
    if (!OR_LOG(getConfigOpt(settings), "failed to get option map when check timezone")) {
        return false;
    }
    int zoneOfJob = 0;
    if (!settings.optGet(setting::kCronTimeZone, zoneOfJob)) {
        return OR_LOG(_createCronJob(), "Failed to regenerate cronjob when no last timezone");
    }
    const auto offset = offsetFromUtc();
    return OR_LOG(offset, "failed to get locale time info when check if regenerate cronjob") &&
           OR_LOG(*offset / kSecondsPerHour == zoneOfJob || _createCronJob(),
                  "Failed to regenerate cronjob after detect timezone changed");
}

// Saves the settings with "enable" set, and installs what a system that was off lacks.
bool ConfigAutoBackup::_turnOn(OptionMap& settings) {
    const bool wasEnabled = settings.optBool(setting::kEnable, false);
    if (!setOption(settings, setting::kEnable, true)) {
        return false;
    }
    if (wasEnabled) {
        return saveSettings(settings);
    }
    if (saveSettings(settings)) {
        if (OR_LOG(enableBootupService(), "failed to enable backup at bootup")) {
            if (OR_LOG(_createCronJob(), "failed to create cron job, errno: %d, %m", errno)) {
                raiseEvent({EventLevel::Notice, kEventEnabled});
                return true;
            }
            undoWithErrno(_removeCronJob(), "create cron job");
        }
        undo(disableBootupService(), "enable backup at bootup");
    }
    putEnableBack(settings, false);
    return false;
}

bool ConfigAutoBackup::enable(bool startNow, const std::string& encMethod, const std::string& password,
                              std::string& keySessionId) try {
    if (startNow && encMethod != kMethodAuto && encMethod != kMethodManual) {
        LOG_ERROR("Error: the encryption method is neither auto nor manual");
        return false;
    }
    OptionMap settings;
    if (!OR_LOG(getConfigOpt(settings), "failed to get config optionMap")) {
        return false;
    }
    if (!startNow) {
        bool changed = false;
        if (!OR_LOG(dealWithDifferentUid(settings, changed), "failed to deal with different qorvuid")) {
            return false;
        }
        if (settings.optBool(setting::kEnableOnLogin, false)) {
            return _turnOn(settings);
        }
        return OR_LOG(!changed || settings.optSectionSave(), "failed to save option, errno %d, %m", errno);
    }

    if (encMethod == kMethodAuto || !password.empty()) {
        const FileDescriptor lock = lockKeyFile();
        if (!OR_LOG(lock && _generateLocalKeyConfig(password, encMethod, keySessionId),
                    "failed to generate key config")) {
            return false;
        }
    }
    const bool wasEnabled = settings.optBool(setting::kEnable, false);
    return setOption(settings, setting::kEncMethod, encMethod) && setOption(settings, setting::kEnableOnLogin, true) &&
           _turnOn(settings) && (OR_LOG(autoBackup(true), "failed to start backup") || !wasEnabled);
} catch (...) {
    return failOnException(false);
}

bool ConfigAutoBackup::disable(bool clearEnableOnLogin) try {
    OptionMap settings;
    if (!OR_LOG(getConfigOpt(settings), "failed to get config optionMap")) {
        return false;
    }
    if (!settings.optBool(setting::kEnable, false)) {
        return true;
    }
    if ((clearEnableOnLogin && !clearOption(settings, setting::kEnableOnLogin)) ||
        !clearOption(settings, setting::kEnable)) {
        return false;
    }
    if (saveSettings(settings)) {
        if (OR_LOG(disableBootupService(), "failed to disable backup at bootup")) {
            if (OR_LOG(_removeCronJob(), "failed to remove cron job, errno: %d, %m", errno)) {
                raiseEvent({EventLevel::Notice, kEventDisabled});
                return true;
            }
            undoWithErrno(_createCronJob(), "remove cron job");
        }
        undo(enableBootupService(), "disable backup at bootup");
    }
    putEnableBack(settings, true);
    return false;
} catch (...) {
    return failOnException(false);
}

void ConfigAutoBackup::_LogAndNotification(const AutoBackupError& code) try {
    if (code == kAutoBackupOk) {
        return;
    }
    if (code <= kAutoBackupNoAccount) {
        raiseEvent({EventLevel::Error, failureEvent(code)});
    }
    if (QORVSysNotifySendNotifiction("SystemConfigBackupFail", StringHash().out()) != 0) {
        LOG_ERROR("failed to send notification");
    }
} catch (...) {
    logException();
}
