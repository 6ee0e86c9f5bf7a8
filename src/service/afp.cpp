/*
 * Backs up and restores the switches of the AFP service. The export fills a ConfbkpAFPConf from
 * the live system in readFromSystem and writes it out by the table kRows. The import reads the
 * record back through QORVConfbkpAFPQuery, by the same table, and hands it to applyToSystem.
 */
#include <qorv/afp.h>

#include <qorvconf-backup/service/afp.h>

#include "settings/settings_record.h"
#include "util/system.h"

using namespace confbkp;

namespace {

constexpr char kUnit[] = "atalk";
constexpr char kBonjourUnit[] = "bonjour";
constexpr char kTransferLogKey[] = "afpxferlog";
constexpr char kUmaskKey[] = "afp_umask";

// The query, the release and the export share this table, so a field without a row is neither
// stored nor read back. readFromSystem does not fill the two fields marked legacyRow; of these,
// applyToSystem uses only isEnableBonjour.
constexpr SettingRow<ConfbkpAFPConf> kRows[] = {
    {"AFP_isEnableAFP", &ConfbkpAFPConf::isEnableAFP},
    {"AFP_isEnableXferLog", &ConfbkpAFPConf::isEnableXferLog},
    {"AFP_TimeMachineShare", &ConfbkpAFPConf::timeMachineShare, legacyRow},
    {"AFP_isEnableBonjour", &ConfbkpAFPConf::isEnableBonjour, legacyRow},
    {"AFP_isEnableUmask", &ConfbkpAFPConf::isEnableUmask},
    {"AFP_isDisconnectQuick", &ConfbkpAFPConf::isDisconnectQuick},
};

bool readFromSystem(ConfbkpAFPConf& conf) {
    // Only an unknown answer stops the export here; a setting that is merely absent goes on to
    // isYes below.
    const Answer<std::string> umask = readSetting(kSystemSettings, kUmaskKey);
    if (umask.isUnknown()) {
        LOG_ERROR("Fail to SZK_AFP_UMASK error!");
        return false;
    }
    const Answer<std::string> transferLog = readSetting(kSystemSettings, kTransferLogKey);
    if (transferLog.isUnknown()) {
        LOG_PLATFORM_ERROR("Failed to get AFP Log info");
        return false;
    }
    int disconnectQuick = 0;
    if (QORVAFPDisconnectQuickGet(&disconnectQuick) < 0) {
        LOG_PLATFORM_ERROR("QORVAFPDisconnectQuickGet() failed");
        return false;
    }
    if (!takeState(isUnitEnabled(kUnit), conf.isEnableAFP)) {
        return false;
    }
    conf.isEnableXferLog = isYes(transferLog);
    conf.isEnableUmask = isYes(umask);
    // Just the value 1 counts as on, while applyToSystem takes any nonzero stored value as on.
    conf.isDisconnectQuick = disconnectQuick == 1;
    return true;
}

// The steps stop at the first failure and nothing is undone: when the umask flag cannot be set,
// the unit and the transfer log have already been changed.
bool applyToSystem(const ConfbkpAFPConf& conf) {
    if (!setUnitInGenerator(kUnit, conf.isEnableAFP)) {
        LOG_ERROR("Failed to set AFP!");
        return false;
    }
    if (!setSystemFlag(kTransferLogKey, conf.isEnableXferLog)) {
        LOG_ERROR("Failed to set AFP Log info!");
        return false;
    }
    if (!setSystemFlag(kUmaskKey, conf.isEnableUmask)) {
        LOG_ERROR("Failed to set qorvinfo for afp umask!");
        return false;
    }
    if (QORVAFPDisconnectQuickSet(conf.isDisconnectQuick != 0) < 0) {
        LOG_PLATFORM_ERROR("QORVAFPDisconnectQuickSet() failed");
        return false;
    }
    // The service-discovery import runs later and has the last word on this unit.
    if (!setUnitInGenerator(kBonjourUnit, conf.isEnableBonjour)) {
        LOG_ERROR("Failed to set Enable Bonjour!");
        return false;
    }
    return true;
}

}  // namespace

int QORVConfbkpAFPQuery(_tag_qorv_confbkp* h, ConfbkpAFPConf* conf) {
    return queryRecord(h, conf, "AFP_", kRows);
}

int QORVConfbkpAFPDestory(ConfbkpAFPConf* conf) {
    return releaseSettings(kRows, conf);
}

int QORVConfbkpAFPExport(_tag_qorv_confbkp* h) {
    return exportRecord<ConfbkpAFPConf>(h, readFromSystem, tableWriter(kRows));
}

int QORVConfbkpAFPImport(_tag_qorv_confbkp* h) {
    return importRecord<ScopedRecord<ConfbkpAFPConf, QORVConfbkpAFPDestory>>(
        h, QORVConfbkpAFPQuery, "Failed to QORVConfbkpAFPQuery!", applyToSystem);
}
