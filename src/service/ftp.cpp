#include <climits>
#include <cstring>
#include <optional>

#include <qorv/firewall.h>
#include <qorv/ftp.h>
#include <qorv/ports.h>

#include <qorvconf-backup/service/ftp.h>
#include <qorvconf-backup/service/name_map.h>

#include "run/before_restore.h"
#include "settings/global_bandwidth.h"
#include "settings/settings_record.h"
#include "util/answer.h"
#include "util/backup_path.h"
#include "util/outcome.h"
#include "util/strings.h"
#include "util/system.h"
#include "util/value_rules.h"

using namespace confbkp;

namespace {

using Conf = ConfbkpFTPConf;
using ScopedConf = ScopedRecord<Conf, QORVConfbkpFTPDestory>;

constexpr char kUnit[] = "ftpd";
constexpr int kDefaultTimeout = 300;
constexpr char kModeRow[] = "FTP_isEnableSSL";
constexpr char kTlsOnlyRow[] = "FTP_isSSL_Only";

constexpr SettingRow<Conf> kRows[] = {
    {"FTP_isEnableFTP", &Conf::isEnableFTP},
    {"FTP_port", &Conf::port},
    {"FTP_lowPort", &Conf::lowPort},
    {"FTP_highPort", &Conf::highPort},
    {"FTP_isReportInPSAV", &Conf::isReportInPSAV},
    {"FTP_szExtIP", &Conf::szExtIP},
    {"FTP_isEnableUTF8", &Conf::isEnableUTF8},
    {"FTP_isUseUTF8", &Conf::isUseUTF8},
    {"FTP_isEnableLog", &Conf::isEnableLog},
    {kModeRow, &Conf::mode},
    {"FTP_limit_connection", &Conf::limitConnection},
    {"FTP_upload_limit", &Conf::uploadLimit},
    {"FTP_download_limit", &Conf::downloadLimit},
    {"FTP_isChroot", &Conf::isChroot},
    {"FTP_isEnableAnon", &Conf::isEnableAnon},
    {"FTP_szChrootAnon", &Conf::szChrootAnon},
    {"FTP_szChrootList", &Conf::szChrootList, legacyRow},
    {"FTP_szChrootUidList", &Conf::szChrootUidList},
    {"FTP_szChrootRuleList", &Conf::szChrootRuleList},
    {"FTP_isEnableFXP", &Conf::isEnableFXP},
    {"FTP_timeout", &Conf::timeout},
    {"FTP_isEnableFIPS", &Conf::isEnableFIPS},
    {"FTP_isEnableBandwidthLimit", &Conf::isEnableBandwidthLimit},
    {"FTP_isEnableSFTP", &Conf::isEnableSFTP},
    {"FTP_sftp_port", &Conf::sftpPort},
    {"FTP_szBandwidthPlan", field<&Conf::szBandwidthPlan>},
    {"FTP_szModifyTimeStd", field<&Conf::szModifyTimeStd>},
    {"FTP_isEnableASCII", &Conf::isEnableASCII},
    {"FTP_isEnableUmask", &Conf::isEnableUmask},
    {"FTP_isEnableFlowControl", &Conf::isEnableFlowControl},
    {"FTP_isEnableAnonChroot", &Conf::isEnableAnonChroot},
};

// The numbers that pass unchanged between the backup's record and the platform's.
constexpr std::pair<int Conf::*, int QORVFTPConf::*> kPlainNumbers[] = {
    {&Conf::lowPort, &QORVFTPConf::passiveLowPort},
    {&Conf::highPort, &QORVFTPConf::passiveHighPort},
    {&Conf::isReportInPSAV, &QORVFTPConf::reportsExternalIp},
    {&Conf::isEnableUTF8, &QORVFTPConf::utf8},
    {&Conf::isEnableLog, &QORVFTPConf::transferLog},
    {&Conf::limitConnection, &QORVFTPConf::connectionsPerAddress},
    {&Conf::uploadLimit, &QORVFTPConf::uploadLimit},
    {&Conf::downloadLimit, &QORVFTPConf::downloadLimit},
    {&Conf::isChroot, &QORVFTPConf::userChroot},
    {&Conf::isEnableAnon, &QORVFTPConf::anonymous},
    {&Conf::isEnableFXP, &QORVFTPConf::fxp},
};

struct Switch {
    int Conf::*flag;
    int (*get)();
    int (*set)(int on);
    const char* getterName;
    const char* setterName;
    bool isKeptAsRead;  ///< Else the backup has 1 for on and 0 for anything else.
};

constexpr Switch kSwitches[] = {
    {&Conf::isEnableFIPS, QORVFTPFIPSEnabledGet, QORVFTPFIPSEnabledSet, "QORVFTPFIPSEnabledGet",
     "QORVFTPFIPSEnabledSet", true},
    {&Conf::isEnableASCII, QORVFTPASCIIEnabledGet, QORVFTPASCIIEnabledSet, "QORVFTPASCIIEnabledGet",
     "QORVFTPASCIIEnabledSet", false},
    {&Conf::isEnableUmask, QORVFTPUmaskEnabledGet, QORVFTPUmaskEnabledSet, "QORVFTPUmaskEnabledGet",
     "QORVFTPUmaskEnabledSet", false},
    {&Conf::isUseUTF8, QORVFTPUseUTF8Get, QORVFTPUseUTF8Set, "QORVFTPUseUTF8Get", "QORVFTPUseUTF8Set", false},
};

// Gives the TLS-only flag of older backups the form of the mode row, in its place among the rows.
void convertTlsOnlyRows(std::vector<StoredSetting>& stored) {
    for (auto& [key, value] : stored) {
        if (key == kTlsOnlyRow) {
            key = kModeRow;
            value = std::to_string(storedInt(value.c_str(), kTlsOnlyRow) == 1 ? kFtpOverTls : kFtpPlain | kFtpOverTls);
        }
    }
}

bool readService(Conf& conf) {
    QORVFTPConf live{};
    if (QORVFTPConfGet(&live) < 0) {
        LOG_ERROR("Fail to QORVFTPConfGet");
        return false;
    }
    for (const auto& [ours, theirs] : kPlainNumbers) {
        conf.*ours = live.*theirs;
    }
    conf.isEnableFTP = live.mode != 0;
    conf.mode = live.mode;
    conf.port = leadingInt(live.port);
    conf.isEnableFlowControl = live.flowControl;
    conf.isEnableAnonChroot = live.anonymous ? live.anonymousChroot : 0;
    assignText(conf.szChrootAnon, live.anonymousRoot);
    assignText(conf.szModifyTimeStd, live.modifyTimeStd);
    return true;
}

bool readSftp(Conf& conf) {
    QORVSFTPConfig live{};
    const ScopeExit release([&live] { QORVSFTPConfigFree(&live); });
    if (QORVSFTPConfigGet(kSftpStoredConfig, &live) < 0) {
        LOG_ERROR("QORVSFTPConfigGet fail");
        return false;
    }
    conf.isEnableSFTP = live.enable;
    conf.sftpPort = live.port;
    return true;
}

bool readBandwidth(Conf& conf) {
    QORVBandwidthGlobalConf live{};
    if (QORVBandwidthGlobalConfGet(kGlobalBandwidthFtp, &live) < 0) {
        LOG_ERROR("QORVBandwidthGlobalConfGet failed for FTP");
        return false;
    }
    conf.isEnableBandwidthLimit = live.isEnabled;
    assignText(conf.szBandwidthPlan, live.plan);
    return true;
}

bool readOptions(Conf& conf) {
    conf.timeout = QORVFTPTimeOutGet();
    if (conf.timeout < 0) {
        LOG_PLATFORM_ERROR("QORVFTPTimeOutGet failed");
        return false;
    }
    for (const Switch& option : kSwitches) {
        const int value = option.get();
        if (value < 0) {
            LOG_PLATFORM_ERROR("%s failed.", option.getterName);
            return false;
        }
        conf.*option.flag = option.isKeptAsRead ? value : value == 1;
    }

    char address[kFtpExtIpSize] = "";
    if (QORVFTPGetExtIP(address, sizeof address) < 0) {
        LOG_ERROR("Failed to get FTP external IP setting");
        return false;
    }
    assignText(conf.szExtIP, address);
    return true;
}

struct ChrootRule {
    int kind = 0;
    unsigned long id = 0;
    char path[PATH_MAX] = "";
};

// Nothing when the platform cannot read the rule.
std::optional<ChrootRule> parseRule(const char* rule) {
    ChrootRule parsed;
    if (QORVFTPChrootRuleParse(rule, &parsed.kind, &parsed.id, parsed.path, sizeof parsed.path) < 0) {
        return std::nullopt;
    }
    return parsed;
}

// Older systems know only the users who are confined to their homes, so those are listed once more, by uid. A line
// that is no rule the platform knows is carried all the same, and only the uid list lacks it; a parser that could not
// run leaves that list unknown.
bool readChrootRules(Conf& conf) {
    StringList rules;
    if (QORVFTPChrootRuleEnum(rules.out()) < 0) {
        LOG_ERROR("Fail to get ftp chroot rules");
        return false;
    }
    std::vector<std::string> uids;
    for (const char* rule : rules) {
        const auto parsed = parseRule(rule);
        if (!parsed) {
            const bool isNoRule = BRIKCErrGet() == kErrBadArgument;
            LOG_PLATFORM_ERROR("QORVFTPChrootRuleParse() failed, rule=[%s]", rule);
            if (!isNoRule) {
                return false;
            }
        } else if (parsed->kind != kChrootGroupRule && std::strcmp(parsed->path, kChrootHome) == 0) {
            uids.push_back(std::to_string(parsed->id));
        }
    }
    assignText(conf.szChrootRuleList, join({rules.begin(), rules.end()}, "\n"));
    assignText(conf.szChrootUidList, join(uids, ","));
    return true;
}

bool ConfbkpFTPInfoGet(Conf& conf) {
    return readService(conf) && readSftp(conf) && readBandwidth(conf) && readOptions(conf) && readChrootRules(conf);
}

bool isPortAvailable(int port, const QORVFTPConf& live) {
    int used = 0;
    int count = 1;
    if (QORVNetGetPortUsedInRange(&used, &count, port, port, kTcpPortsInUse) < 0) {
        LOG_ERROR("Fail to QORVNetGetPortUsedInRange!");
        return false;
    }
    if (count > 0 && port != leadingInt(live.port)) {
        LOG_ERROR("Port Conflict!");
        return false;
    }
    return true;
}

// The anonymous root is a folder below the shared folders, named by its path there (as the name of one), and never
// the system's root or a path that climbs out; empty, anonymous users have none. An unsound one is refused, and the
// live one stays.
bool isSoundAnonymousRoot(const Conf& conf) {
    std::string_view root = orEmpty(conf.szChrootAnon);
    if (root.size() > 1 && root.ends_with('/')) {
        root.remove_suffix(1);
    }
    const auto isFolderName = [](const std::string& name) {
        return isValueOf(ValueKind::PlainName, name, "folder of the FTP anonymous root");
    };
    return root.empty() || std::ranges::all_of(split(root, '/'), isFolderName);
}

// A setting that the backup is too old to hold, or that it holds unsound, stays as it is live.
QORVFTPConf restoredRecord(const Conf& conf, const QORVFTPConf& live, bool isAnonymousRootSound) {
    QORVFTPConf record{};
    for (const auto& [ours, theirs] : kPlainNumbers) {
        record.*theirs = conf.*ours;
    }
    record.mode = conf.isEnableFTP ? conf.mode : 0;
    assignText(record.port, std::to_string(conf.port));
    assignText(record.anonymousRoot, isAnonymousRootSound ? orEmpty(conf.szChrootAnon) : live.anonymousRoot);
    assignText(record.modifyTimeStd, *conf.szModifyTimeStd ? conf.szModifyTimeStd : live.modifyTimeStd);
    record.flowControl = conf.isEnableFlowControl == kFtpFlagAbsent ? live.flowControl : conf.isEnableFlowControl;
    if (conf.isEnableAnonChroot != kFtpFlagAbsent) {
        record.anonymousChroot = conf.isEnableAnonChroot;
    } else if (conf.isEnableAnon == 1) {
        record.anonymousChroot = live.anonymousChroot;
    }
    return record;
}

bool storeRecord(const QORVFTPConf& record) {
    if (QORVFTPConfSet(record) >= 0) {
        return true;
    }
    if (BRIKCErrGet() == kErrFtpNeedsHomes) {
        LOG_ERROR("Failed to set FTPUserChroot since UserHome is disabled");
    } else {
        LOG_ERROR("Failed to QORVFTPConfSet!");
    }
    return false;
}

bool restoreOptions(const Conf& conf) {
    if (QORVFTPTimeOutSet(conf.timeout != 0 ? conf.timeout : kDefaultTimeout) < 0) {
        LOG_ERROR("QORVFTPTimeOutSet fail");
        return false;
    }
    for (const Switch& option : kSwitches) {
        if (option.set(conf.*option.flag == 1) < 0) {
            LOG_ERROR("%s failed", option.setterName);
            return false;
        }
    }
    if (conf.szExtIP && QORVFTPSetExtIP(conf.szExtIP) < 0) {
        LOG_ERROR("Failed to set FTP external IP");
        return false;
    }
    return true;
}

bool restoreSftp(const Conf& conf) {
    const QORVSFTPConfig record{.enable = conf.isEnableSFTP, .port = conf.sftpPort};
    if (QORVSFTPConfigSet(&record) < 0) {
        LOG_ERROR("QORVSFTPConfigSet fail");
        return false;
    }
    return true;
}

// The ports that the firewall opens for the service.
std::string portsOf(const QORVFTPConf& conf) {
    return std::string(orEmpty(conf.port)) + ' ' + std::to_string(conf.passiveLowPort) + ' ' +
           std::to_string(conf.passiveHighPort);
}

// A root that climbs out of the place that it names would confine nobody. The path of a line that the platform cannot
// read is not known, so the whole line is judged.
bool isSoundRoot(const char* rule) {
    const auto parsed = parseRule(rule);
    return !hasParentComponent(parsed ? parsed->path : rule);
}

// The lines are saved as the backup holds them, but for those whose root climbs out.
bool restoreChrootRules(const char* lines) {
    StringList rules;
    if (BRIKCStrSep(lines, "\n", rules.out()) < 0) {
        LOG_ERROR("BRIKCStrSep() failed, szChrootRuleList=[%s]", lines);
        return false;
    }
    StringList sound;
    Outcome outcome;
    for (const char* rule : rules) {
        if (outcome.note(OR_LOG(isSoundRoot(rule), "Refused the chroot rule [%s]: its path climbs out", rule))) {
            sound.push(rule);
        }
    }
    if (QORVFTPChrootRuleSave(sound.get()) < 0) {
        LOG_ERROR("QORVFTPChrootRuleSave() failed[0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    return outcome.succeeded();
}

// The newest of the three forms that the backup holds counts.
bool restoreChroot(_tag_qorv_confbkp* h, Conf& conf) {
    if (conf.szChrootRuleList) {
        return restoreChrootRules(conf.szChrootRuleList);
    }
    if (conf.szChrootUidList) {
        releaseText(conf.szChrootList);
        if (ConfBkpSzUidsToSzUserNames(conf.szChrootUidList, ",", &conf.szChrootList) < 0) {
            LOG_ERROR("ConfBkpSzUidsToSzUserNames() failed, szChrootUidList=[%s]", conf.szChrootUidList);
            return false;
        }
    } else if (conf.szChrootList && QORVConfbkpUserMapSzNames(h, ",", &conf.szChrootList) < 0) {
        LOG_ERROR("QORVConfbkpUserMapSzNames() failed, szChrootList=[%s]", orEmpty(conf.szChrootList));
        return false;
    }
    if (QORVUISetFTPChrootList(orEmpty(conf.szChrootList)) < 0) {
        LOG_ERROR("Failed to set chroot list!");
        return false;
    }
    return true;
}

// Could not tell, with a log line, when the stored settings cannot be read.
Answer<> isFtpOn() {
    const int plain = QORVFTPPureEnableGet();
    const int overTls = plain < 0 ? plain : QORVFTPSSLEnableGet();
    if (overTls < 0) {
        LOG_PLATFORM_ERROR("%s() failed", plain < 0 ? "QORVFTPPureEnableGet" : "QORVFTPSSLEnableGet");
        return Answer<>::unknown();
    }
    return Answer<>::of(plain || overTls);
}

bool restoreUnit() {
    const Answer<> on = isFtpOn();
    if (on.isUnknown() || !setUnitInGenerator(kUnit, on.isFound())) {
        LOG_ERROR("Failed to set RUN_FTPD!");
        return false;
    }
    return true;
}

bool applyToSystem(_tag_qorv_confbkp* h, Conf& conf) {
    QORVFTPConf live{};
    if (QORVFTPConfGet(&live) < 0) {
        LOG_ERROR("Failed get ftp origin conf!");
        return false;
    }
    const auto bandwidth = readGlobalBandwidth(kGlobalBandwidthFtp);
    if (!bandwidth || (conf.isEnableFTP && !isPortAvailable(conf.port, live))) {
        return false;
    }
    // A restore that died may have stored the backup's ports and not yet reloaded the firewall for them, so the
    // firewall is reloaded unless the ports are the backup's both now and as they were before the first of the restores
    // since the last one that ended.
    const auto portsBefore = stateBeforeRestore("ftp ports", portsOf(live));
    if (!portsBefore) {
        return false;
    }
    Outcome outcome;
    const QORVFTPConf record = restoredRecord(conf, live, outcome.note(isSoundAnonymousRoot(conf)));
    if (!storeRecord(record) || !writeGlobalBandwidth(*bandwidth, conf.isEnableBandwidthLimit, conf.szBandwidthPlan) ||
        !restoreOptions(conf) || !restoreSftp(conf)) {
        return false;
    }
    // The rules that open the new ports are reloaded now; the chroot and the unit are restored all the same.
    const bool isOpen = portsOf(record) == portsOf(live) && portsOf(record) == *portsBefore;
    outcome.note(OR_LOG(isOpen || QORVFwRuleHup() >= 0, "Failed to reload firewall rules."));
    outcome.note(restoreChroot(h, conf) && restoreUnit());
    return outcome.succeeded();
}

bool appendPorts(const Conf& conf, ConfbkpPortRange** head) {
    const auto append = [head](const char* service, int from, int to) {
        return ConfbkpPortSet("FTP", service, from, to, head) >= 0;
    };
    const bool hasPassiveRange = conf.lowPort != 0 || conf.highPort != 0;
    return append("ftp", conf.port, conf.port) && (!hasPassiveRange || append("ftp", conf.lowPort, conf.highPort)) &&
           append("ssh", conf.sftpPort, conf.sftpPort);
}

bool load(_tag_qorv_confbkp* h, Conf& conf) {
    if (QORVConfbkpFTPQuery(h, &conf) < 0) {
        LOG_ERROR("Failed to QORVConfbkpFTPQuery!");
        return false;
    }
    return true;
}

}  // namespace

int QORVConfbkpFTPQuery(_tag_qorv_confbkp* h, ConfbkpFTPConf* conf) {
    return queryRecord(h, conf, "FTP_", kRows,
                       {.isEnableFlowControl = kFtpFlagAbsent, .isEnableAnonChroot = kFtpFlagAbsent},
                       convertTlsOnlyRows);
}

int QORVConfbkpFTPDestory(ConfbkpFTPConf* conf) {
    return releaseSettings(kRows, conf);
}

int QORVConfbkpFTPExport(_tag_qorv_confbkp* h) {
    return exportRecord<ScopedConf>(h, ConfbkpFTPInfoGet, tableWriter(kRows),
                                    {.read = "Fail to get FTP info!", .write = "Fail to set Cmd!"});
}

int QORVConfbkpFTPImport(_tag_qorv_confbkp* h) {
    return importRecord<ScopedConf>(h, QORVConfbkpFTPQuery, "Failed to QORVConfbkpFTPQuery!", applyToSystem);
}

int QORVConfbkpFTPPortGet(_tag_qorv_confbkp* h, ConfbkpPortRange** head) try {
    ScopedConf conf;
    if (!checkArgument(h, "((void *)0) != pConfbkp") || !checkArgument(head, "NULL != ppPort") || !load(h, conf)) {
        return -1;
    }
    if (conf.isEnableFTP && !appendPorts(conf, head)) {
        LOG_ERROR("ConfbkpPortSet() failed");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
