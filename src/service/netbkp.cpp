#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include <qorv/bandwidth_global.h>
#include <qorv/file.h>
#include <qorv/folder_sync.h>
#include <qorv/share.h>
#include <qorv/system.h>

#include <qorvconf-backup/service/netbkp.h>

#include "settings/global_bandwidth.h"
#include "settings/settings_record.h"
#include "util/features.h"
#include "util/file.h"
#include "util/outcome.h"
#include "util/share_ref.h"
#include "util/strings.h"
#include "util/system.h"

using namespace confbkp;

namespace {

using Conf = ConfbkpNetBkpConf;
using ScopedConf = ScopedRecord<Conf, QORVConfbkpNetBkpDestory>;

constexpr char kUnit[] = "rsyncd";
constexpr char kShare[] = "NetBackup";
constexpr char kPortKey[] = "rsync_sshd_port";
constexpr int kDefaultPort = 22;
constexpr char kPenduloConfig[] = "/usr/qorv/etc/pendulo/server.conf";
constexpr char kPenduloKey[] = "enable_server";
constexpr char kQueryFailure[] = "Failed to QORVConfbkpNetBkpQuery!";

constexpr SettingRow<Conf> kRows[] = {
    {"NetBKP_isEnableNetBkp", &Conf::isEnableNetBkp},
    {"NetBKP_rsyncSshdPort", &Conf::rsyncSshdPort},
    {"NetBKP_isRsync_Mode", &Conf::isRsyncMode},
    {"NetBKP_isEnableS2S", &Conf::isEnableS2S},
    {"NetBKP_PairID", &Conf::pairId},
    {"NetBKP_PairName", &Conf::pairName},
    {"NetBKP_isEnablePendulo", &Conf::isEnablePendulo},
    {"NetBKP_isEnableBandwidthLimit", &Conf::isEnableBandwidthLimit},
    {"NetBKP_szBandwidthPlan", field<&Conf::bandwidthPlan>},
};

bool readPendulo(Conf& conf) {
    if (!BRIKCFileExist(kPenduloConfig)) {
        return true;
    }
    const Answer<std::string> enabled = readSetting(kPenduloConfig, kPenduloKey);
    if (enabled.isUnknown()) {
        LOG_ERROR("Fail to get szPenduloEnabled error!");
        return false;
    }
    conf.isEnablePendulo = isYes(enabled);
    return true;
}

bool readPairing(Conf& conf) {
    StringHash pairing;
    if (BRIKCFileExist(kFolderSyncInfo) && BRIKCFileGetSection(kFolderSyncInfo, kPairingSection, pairing.out()) < 0) {
        LOG_ERROR("Fail to get s2s info error!");
        return false;
    }
    assignText(conf.pairId, orEmpty(pairing.find("clientID")));
    assignText(conf.pairName, orEmpty(pairing.find("serverName")));
    conf.isEnableS2S = std::string_view(orEmpty(pairing.find("s2sEnabled"))) == "yes";
    return true;
}

bool readFromSystem(Conf& conf) {
    if (!readPendulo(conf) || !readPairing(conf)) {
        return false;
    }
    QORVBandwidthGlobalConf bandwidth{};
    if (QORVBandwidthGlobalConfGet(kGlobalBandwidthRsync, &bandwidth) < 0) {
        LOG_ERROR("QORVBandwidthGlobalConfGet failed for RSYNC");
        return false;
    }
    conf.isEnableBandwidthLimit = bandwidth.isEnabled;
    assignText(conf.bandwidthPlan, bandwidth.plan);
    const Answer<> hasUnit = isSupported("netbkp");
    if (hasUnit.isUnknown() || (hasUnit.isFound() && !takeState(isUnitEnabled(kUnit), conf.isEnableNetBkp))) {
        return false;
    }
    const Answer<std::string> port = readSetting(kSystemSettings, kPortKey);
    if (port.isUnknown()) {
        LOG_PLATFORM_ERROR("Fail to get %s", kPortKey);
        return false;
    }
    const std::string text = port.valueOr("");
    conf.rsyncSshdPort = text.empty() ? kDefaultPort : leadingInt(text.c_str());
    return true;
}

bool createShare() {
    char volume[PATH_MAX] = "";
    if (QORVVolumeServiceVolumeDecide(kShare, volume, sizeof volume - 1) < 1) {
        LOG_ERROR("Fail to get new volume");
        return false;
    }
    char repository[PATH_MAX] = "";
    if (QORVShareBinPathGet(volume, repository, sizeof repository - 1) < 0) {
        LOG_ERROR("Fail to get share repo path of volume [%s]", volume);
        return false;
    }
    if (QORVShareDefaultShareCreate(kShare, (std::string(repository) + '/' + kShare).c_str(), 0) < 0) {
        LOG_ERROR("QORVShareDefaultShareCreate(NETBKP) failed[0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    return true;
}

bool setUnit(bool on) {
    if (!setUnitInGenerator(kUnit, on)) {
        LOG_ERROR("Fail to set RUN_NETBKP");
        return false;
    }
    return true;
}

bool linkShare(const char* path) {
    if (QORVShareServiceLinkSet(kShare, path) < 0) {
        LOG_PLATFORM_ERROR("QORVShareServiceLinkSet(%s, %s) failed", kShare, path);
        return false;
    }
    return true;
}

bool StartNetBkpService() {
    const auto share = lookUpShare(kShare);
    if (!share) {
        return false;
    }
    return (*share ? linkShare((*share)->path) : createShare()) && setUnit(true);
}

bool restorePort(int port) {
    if (BRIKCINFOSetKeyValue(kPortKey, std::to_string(port).c_str()) < 0) {
        LOG_ERROR("Failed to set SZK_RSYNC_SSHD_PORT!");
        return false;
    }
    return true;
}

// Whether the share must be looked for depends on the state, so a state that cannot be read fails the step.
bool restoreService(bool on) {
    const Answer<> isOn = isUnitEnabled(kUnit);
    if (isOn.isUnknown()) {
        return false;
    }
    if (isOn.isFound() == on) {
        return true;
    }
    if (on && !StartNetBkpService()) {
        LOG_ERROR("Failed to StartNetBkpService!");
        return false;
    }
    if (!on && !setUnit(false)) {
        LOG_ERROR("Failed to set StopNetBkpService!");
        return false;
    }
    return true;
}

bool restorePendulo(bool on) {
    constexpr mode_t kFolderMode = 0755;
    if (!BRIKCFileExist(kPenduloConfig) && mkdir(parentOf(kPenduloConfig).c_str(), kFolderMode) != 0 &&
        errno != EEXIST) {
        LOG_ERROR("mkdir() failed, err=[%d/%m]", errno);
        return false;
    }
    if (BRIKCFileSetKeyValue(kPenduloConfig, kPenduloKey, on ? "yes" : "no", nullptr) < 0) {
        LOG_PLATFORM_ERROR("Failed to set %s in %s", kPenduloKey, kPenduloConfig);
        return false;
    }
    return true;
}

bool restorePairing(const Conf& conf) {
    if (QORVUISetS2S(conf.isEnableNetBkp != 0, orEmpty(conf.pairId), orEmpty(conf.pairName)) != 0) {
        LOG_ERROR("Failed to set s2s!");
        return false;
    }
    return true;
}

bool restoreBandwidth(const Conf& conf) {
    const auto live = readGlobalBandwidth(kGlobalBandwidthRsync);
    return live && writeGlobalBandwidth(*live, conf.isEnableBandwidthLimit, conf.bandwidthPlan);
}

// The time-based backup server and the pairing both stand on the service, so they are off whenever it is.
bool applyToSystem(const Conf& conf) {
    return allSucceeded({restorePort(conf.rsyncSshdPort), restoreService(conf.isEnableNetBkp),
                         restorePendulo(conf.isEnableNetBkp && conf.isEnablePendulo), restorePairing(conf),
                         restoreBandwidth(conf)});
}

bool load(_tag_qorv_confbkp* h, Conf& conf) {
    if (QORVConfbkpNetBkpQuery(h, &conf) < 0) {
        LOG_ERROR("%s", kQueryFailure);
        return false;
    }
    return true;
}

}  // namespace

int QORVConfbkpNetBkpQuery(_tag_qorv_confbkp* h, ConfbkpNetBkpConf* conf) {
    return queryRecord(h, conf, "NetBKP_", kRows, {.rsyncSshdPort = kDefaultPort});
}

int QORVConfbkpNetBkpDestory(ConfbkpNetBkpConf* conf) {
    return releaseSettings(kRows, conf);
}

int QORVConfbkpNetBkpExport(_tag_qorv_confbkp* h) {
    return exportRecord<ScopedConf>(h, readFromSystem, tableWriter(kRows),
                                    {.read = "Fail to get info", .write = "Fail to QORVConfbkpNetBkpInsertDB"});
}

int QORVConfbkpNetBkpImport(_tag_qorv_confbkp* h) {
    return importRecord<ScopedConf>(h, QORVConfbkpNetBkpQuery, kQueryFailure, applyToSystem);
}

int QORVConfbkpNetBkpPortGet(_tag_qorv_confbkp* h, ConfbkpPortRange** head) try {
    ScopedConf conf;
    if (!checkArgument(h, "((void *)0) != pConfbkp") || !checkArgument(head, "NULL != ppPort") || !load(h, conf)) {
        return -1;
    }
    if (conf.isEnableNetBkp &&
        ConfbkpPortSet("Network Backup", "ssh", conf.rsyncSshdPort, conf.rsyncSshdPort, head) < 0) {
        LOG_ERROR("ConfbkpPortSet() failed");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
