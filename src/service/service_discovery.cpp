#include "service/service_discovery.h"

#include "settings/settings_record.h"
#include "util/features.h"
#include "util/strings.h"
#include "util/system.h"

using namespace confbkp;

namespace {

using Conf = ConfbkpServiceDiscoveryConf;
using ScopedConf = ScopedRecord<Conf, QORVConfbkpServiceDiscoveryDestory>;

constexpr char kSsdpUnit[] = "ssdp";
constexpr char kWsTransferUnit[] = "pkg-qorvsamba-wstransfer-genconf.service";
constexpr char kAvahiUnit[] = "avahi";
constexpr char kBonjourUnit[] = "bonjour";

constexpr SettingRow<Conf> kUnitRows[] = {
    {"SD_isEnableSSDP", &Conf::isEnableSSDP},
    {"SD_isEnableWSTransfer", &Conf::isEnableWSTransfer},
    {"SD_isEnableAvahi", &Conf::isEnableAvahi},
    {"SD_isEnableBonjourPrinter", &Conf::isEnableBonjourPrinter},
};
constexpr char kOverAfpRow[] = "SD_isEnableAFPTimeMachine";
constexpr char kOverSmbRow[] = "SD_isEnableSMBTimeMachine";
constexpr char kShareRow[] = "SD_TimeMachineShares";
constexpr SettingRow<Conf> kAdvancedRows[] = {{"ADV_isEnableReflinkCopy", &Conf::isEnableReflinkCopy}};

bool readTimeMachine(QORVSDTimeMachine& timeMachine) {
    if (QORVSDTimeMachineGet(&timeMachine) < 0) {
        LOG_ERROR("Fail to get TMConfig config error!");
        return false;
    }
    return true;
}

bool readSwitches(Conf& conf) {
    if (!takeState(isUnitEnabled(kSsdpUnit), conf.isEnableSSDP) ||
        !takeState(isUnitEnabled(kWsTransferUnit), conf.isEnableWSTransfer) ||
        !takeState(isUnitEnabled(kAvahiUnit), conf.isEnableAvahi) ||
        !takeState(isUnitEnabled(kBonjourUnit), conf.isEnableBonjourPrinter)) {
        return false;
    }
    const int reflinkCopy = QORVFileCopyReflinkIsEnabled();
    if (reflinkCopy < 0) {
        LOG_PLATFORM_ERROR("QORVFileCopyReflinkIsEnabled() failed");
        return false;
    }
    conf.isEnableReflinkCopy = reflinkCopy != 0;
    return true;
}

// Both the export and a backup's rows start from it.
bool readCurrentState(Conf& conf) {
    return QORVSDTimeMachineInit(&conf.timeMachine) >= 0 && readTimeMachine(conf.timeMachine) && readSwitches(conf);
}

bool appendShare(QORVSDTimeMachine& timeMachine, const char* share) {
    if (QORVSDTimeMachineAppendShare(&timeMachine, share) < 0) {
        LOG_PLATFORM_ERROR("QORVSDTimeMachineAppendShare(%s) failed", share);
        return false;
    }
    return true;
}

bool applyTimeMachineRows(const std::vector<StoredSetting>& stored, QORVSDTimeMachine& timeMachine) {
    for (const auto& [key, value] : stored) {
        if (key == kOverAfpRow) {
            QORVSDTimeMachineEnableAFP(&timeMachine, storedInt(value.c_str(), kOverAfpRow) != 0);
        } else if (key == kOverSmbRow) {
            QORVSDTimeMachineEnableSMB(&timeMachine, storedInt(value.c_str(), kOverSmbRow) != 0);
        } else if (key == kShareRow && !appendShare(timeMachine, value.c_str())) {
            return false;
        }
    }
    return true;
}

bool writeBackupRows(_tag_qorv_confbkp* h, Conf& conf) {
    SettingBatch batch;
    addSettings(batch, kUnitRows, conf);
    batch.add(kOverAfpRow, (conf.timeMachine.flags & kTimeMachineOverAfp) != 0);
    batch.add(kOverSmbRow, (conf.timeMachine.flags & kTimeMachineOverSmb) != 0);
    addSettings(batch, kAdvancedRows, conf);
    for (const char* share : itemsOf(conf.timeMachine.shares)) {
        batch.add(kShareRow, share);
    }
    return writeRows(h, batch);
}

bool restoreReflinkCopy(bool on) {
    if (const Answer<> isOffered = supportsReflinkCopy(); !isOffered.isFound()) {
        return isOffered.isAbsent();
    }
    if (QORVFileCopyReflinkEnable(on) < 0) {
        LOG_ERROR("Failed to enable 'ADV_isEnableReflinkCopy'!");
        return false;
    }
    return true;
}

bool restoreUnit(const char* unit, bool on) {
    if (!setUnitInGenerator(unit, on)) {
        LOG_ERROR("Failed to enable '%s' service!", unit);
        return false;
    }
    return true;
}

bool restoreTimeMachine(const QORVSDTimeMachine& timeMachine) {
    const bool isAnnounced =
        (timeMachine.flags & (kTimeMachineOverAfp | kTimeMachineOverSmb)) != 0 && !itemsOf(timeMachine.shares).empty();
    if ((isAnnounced ? QORVSDTimeMachineCreateAvahiConf(timeMachine) : QORVSDTimeMachineDeleteAvahiConf()) < 0) {
        return false;
    }
    if (QORVSDTimeMachineSet(timeMachine) < 0) {
        LOG_ERROR("Failed to set Time Machine config!");
        return false;
    }
    return true;
}

bool applyToSystem(const Conf& conf) {
    return restoreReflinkCopy(conf.isEnableReflinkCopy) && restoreUnit(kSsdpUnit, conf.isEnableSSDP) &&
           restoreUnit(kWsTransferUnit, conf.isEnableWSTransfer) && restoreTimeMachine(conf.timeMachine) &&
           restoreUnit(kAvahiUnit, conf.isEnableAvahi) && restoreUnit(kBonjourUnit, conf.isEnableBonjourPrinter);
}

}  // namespace

bool confbkp::foldInLegacyAfp(const ConfbkpAFPConf& afp, ConfbkpServiceDiscoveryConf& conf) {
    if (afp.isEnableBonjour) {
        conf.isEnableAvahi = 1;
        conf.isEnableBonjourPrinter = 1;
    }
    if (!*orEmpty(afp.timeMachineShare)) {
        return true;
    }
    conf.isEnableAvahi = 1;
    QORVSDTimeMachineEnableAFP(&conf.timeMachine, 1);
    return appendShare(conf.timeMachine, afp.timeMachineShare);
}

int QORVConfbkpServiceDiscoveryQuery(_tag_qorv_confbkp* h, ConfbkpServiceDiscoveryConf* conf) try {
    if (!checkParameters(h && conf) || !readCurrentState(*conf)) {
        return -1;
    }
    const auto stored = loadSettings(h, "SD_");
    if (!stored) {
        return -1;
    }
    if (!applySettings(*stored, kUnitRows, *conf)) {
        return -1;
    }
    return applyTimeMachineRows(*stored, conf->timeMachine) && querySettings(h, "ADV_", kAdvancedRows, *conf) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpServiceDiscoveryDestory(ConfbkpServiceDiscoveryConf* conf) {
    if (conf) {
        QORVSDTimeMachineFree(&conf->timeMachine);
    }
    return releaseSettings(kUnitRows, conf);
}

int QORVConfbkpServiceDiscoveryExport(_tag_qorv_confbkp* h) {
    return exportRecord<ScopedConf>(h, readCurrentState, writeBackupRows);
}

int QORVConfbkpServiceDiscoveryImport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    ScopedRecord<ConfbkpAFPConf, QORVConfbkpAFPDestory> afp;
    if (QORVConfbkpAFPQuery(h, &afp) < 0) {
        LOG_ERROR("Failed to QORVConfbkpAFPQuery!");
        return -1;
    }
    ScopedConf conf;
    if (QORVConfbkpServiceDiscoveryQuery(h, &conf) < 0) {
        LOG_ERROR("Failed to QORVConfbkpServiceDiscoveryQuery!");
        return -1;
    }
    return foldInLegacyAfp(afp, conf) && applyToSystem(conf) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
