#include <netinet/in.h>

#include <qorv/domain.h>
#include <qorv/file.h>
#include <qorv/process.h>

#include "coreservice/confbkp_ad.h"
#include "run/before_restore.h"
#include "util/outcome.h"
#include "util/strings.h"
#include "util/system.h"

using namespace confbkp;

namespace {

constexpr uint32_t kEventJoinFailed = 0x11502003;
constexpr char kDomainDnsKey[] = "domain_dns";

// The platform's lock around an edit of the system settings.
class SettingsLock {
public:
    SettingsLock() : _isHeld(BRIKCFileLock(kLockId | kLockMode, kPatienceSeconds) == 0) {}
    ~SettingsLock() {
        if (_isHeld) {
            BRIKCFileUnlock(kLockId);
        }
    }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    explicit operator bool() const { return _isHeld; }

private:
    static constexpr int kLockId = 0x800;
    static constexpr int kLockMode = 0x6;
    static constexpr int kPatienceSeconds = 5;

    bool _isHeld;
};

// Empty for a domain member; nothing when it cannot be read.
std::optional<std::string> currentWorkgroup(bool isJoined) {
    char name[256] = "";
    if (!isJoined && QORVWorkgroupGet(name, sizeof name) < 0) {
        LOG_PLATFORM_ERROR("Fail to get workgroup");
        return std::nullopt;
    }
    return name;
}

bool setDomainDns(const char* address) {
    if (!address || BRIKCINFOSetKeyValue(kDomainDnsKey, address) < 0) {
        LOG_ERROR("BRIKCINFOSetKeyValue() [domain_dns][%s] failed", orEmpty(address));
        return false;
    }
    return true;
}

bool restoreSmbInfo(const ConfbkpADConf& conf) {
    const struct {
        const char* key;
        const char* value;  // Empty for a key that is removed.
        const char* setFailure;
        const char* removeFailure;
    } options[] = {
        {kDirectTrustKey, conf.isWinbindDirectConnectTrust ? "yes" : "", "Fail to set direct connect trust!",
         "Fail to remove direct connect trust!"},
        {kSaslWrappingKey, orEmpty(conf.szClientLdapSaslWrapping), "Fail to set client ldap sasl wrapping",
         "Fail to remove client ldap sasl wrapping"},
        {kLdapSslKey, orEmpty(conf.szLdapSsl), "fail to set smb ldap ssl", "fail to remove smb ldap ssl"},
        {kLdapSslAdsKey, conf.isLdapSslAds ? "yes" : "", "fail to set smb ldap ssl ads",
         "fail to remove smb ldap ssl ads"},
    };
    Outcome outcome;
    for (const auto& [key, value, setFailure, removeFailure] : options) {
        if (*value && BRIKCFileSetKeyValue(kSmbInfoFile, key, value, "\t%s=%s\n") < 0) {
            LOG_ERROR("%s", setFailure);
            outcome.fail();
        } else if (!*value && BRIKCFileRemoveKey(kSmbInfoFile, key) < 0) {
            LOG_ERROR("%s", removeFailure);
            outcome.fail();
        }
    }
    return outcome.succeeded();
}

bool setSyncTime(bool on) {
    if (QORVWinsSetGlobalSectionKey(kSyncTimeKey, on ? "yes" : "no") < 0) {
        LOG_ERROR("fail to Set SyncNTP");
        return false;
    }
    return true;
}

bool setAdvancedOptions(const QORVSMBAdvConf& options) {
    if (QORVSMBAdvConfSet(options, kSmbDomainOptions) < 0) {
        LOG_ERROR("ADAdvOptRestore() Failed!");
        return false;
    }
    return true;
}

bool restoreOptions(const ConfbkpADConf& conf) {
    return allSucceeded({setDomainDns(conf.szDNS), setSyncTime(conf.isSyncNTP), setAdvancedOptions(conf.smbAdvConf),
                         restoreSmbInfo(conf)});
}

bool recordMode(WinsMode mode) {
    if (QORVWinsSetDomainConfig(mode) < 0) {
        LOG_ERROR("Failed to save domain info.");
        return false;
    }
    return true;
}

// Nothing is done only where the appliance holds the name and held it before the restore: a restore that died may
// have set the name and not yet recorded the mode, and what it noted never stands for what the appliance holds.
bool setWorkgroup(const char* name, const std::string& live, const std::string& before) {
    if (name == live && name == before) {
        return true;
    }
    if (QORVWorkgroupSet(name) < 0) {
        LOG_ERROR("fail to set work group");
        return false;
    }
    return recordMode(WinsMode::Workgroup);
}

bool removeSchedule() {
    if (QORVConfbkpADScheduleRemove() < 0) {
        LOG_ERROR("Failed to remove domain schedule");
        return false;
    }
    return true;
}

// Removes the setting and gives what it held.
std::optional<std::string> takeDomainDns() {
    const SettingsLock lock;
    if (!lock) {
        LOG_ERROR("fail to lock");
        return std::nullopt;
    }
    // What cannot be read is not removed: it may be the only record of the domain's DNS server.
    const Answer<std::string> held = readSetting(kSystemSettings, kDomainDnsKey);
    if (held.isUnknown()) {
        LOG_PLATFORM_ERROR("fail to get domain_dns");
        return std::nullopt;
    }
    if (BRIKCFileRemoveKey(kSystemSettings, kDomainDnsKey) < 0) {
        LOG_ERROR("fail to remove key");
        return std::nullopt;
    }
    return held.valueOr("");
}

bool leaveDomain(const char* workgroup) {
    const QORVWINS_JOIN request{.mode = WinsMode::Workgroup, .name = workgroup, .user = "", .password = ""};
    if (QORVWinsJoinDomain(&request) < 0) {
        LOG_ERROR("Failed to clear domain info");
        LOG_ERROR("fail to set work group");
        return false;
    }
    const bool isRecorded = QORVWinsSetDomainConfig(WinsMode::Workgroup) == 0;
    if (!isRecorded) {
        LOG_ERROR("set domain config fail");
    }
    return allSucceeded({isRecorded, removeSchedule(), takeDomainDns().has_value()});
}

QORVWINS_JOIN joinRequest(const ConfbkpADConf& conf) {
    QORVWINS_JOIN request{.mode = WinsMode::Domain,
                          .name = orEmpty(conf.szName),
                          .user = orEmpty(conf.szUser),
                          .password = orEmpty(conf.szPasswd)};
    assignText(request.controller, orEmpty(conf.szDCIP));
    assignText(request.dnsName, orEmpty(conf.szFQDN));
    assignText(request.netbiosName, orEmpty(conf.szNetBIOS));
    return request;
}

// The controller can be found only through the domain's own DNS server, which is of no use without the domain.
bool joinThroughDomainDns(const ConfbkpADConf& conf) {
    char formerDns[INET_ADDRSTRLEN] = "";
    if (QORVNetDNSGet(formerDns, sizeof formerDns) < 0) {
        LOG_ERROR("fail to get DNS");
        return false;
    }
    const auto formerDomainDns = takeDomainDns();
    if (!formerDomainDns) {
        return false;
    }
    if (QORVWinSetTrustDomain(conf.manageMode == 0) < 0) {
        LOG_ERROR("fail to set Manage Mode");
        return false;
    }
    if (QORVNetDNSSet(conf.szDNS) < 0) {
        LOG_ERROR("fail to set DNS");
        return false;
    }
    if (const QORVWINS_JOIN request = joinRequest(conf); QORVWinsJoinDomain(&request) >= 0) {
        return true;
    }
    LOG_ERROR("fail to join domain");
    raiseEvent({EventLevel::Error, kEventJoinFailed});
    if (QORVNetDNSSet(formerDns) < 0) {
        LOG_ERROR("fail to set DNS");
    }
    if (!formerDomainDns->empty()) {
        setDomainDns(formerDomainDns->c_str());
    }
    return false;
}

bool isRunning(const char* pidFile) {
    const pid_t pid = BRIKCReadPidFile(pidFile);
    return pid >= 1 && BRIKCProcAlive(pid) == 1;
}

// A join sets off two processes that fetch the domain's accounts, and the imports after this one look those up. A
// pid file that outlived its process, and now names another, must not hold the restore for ever.
bool waitForDomainAccounts() {
    constexpr unsigned kSecondsToStart = 5;
    constexpr int kLongestWaitSeconds = 10 * 60;  // For both together: a large domain takes a few minutes.
    BRIKCSleep(kSecondsToStart);
    int secondsLeft = kLongestWaitSeconds;
    for (const char* pidFile : {"/tmp/domain_user.pid", "/tmp/domain_group.pid"}) {
        while (isRunning(pidFile)) {
            if (secondsLeft-- == 0) {
                LOG_ERROR("Gave up waiting for the domain's accounts after %d seconds: [%s] names a live process",
                          kLongestWaitSeconds, pidFile);
                return false;
            }
            BRIKCSleep(1);
        }
    }
    return true;
}

bool forgetPreviousDomain() {
    if (BRIKCFileExist(kSmbInfoFile) && BRIKCFileRemoveKey(kSmbInfoFile, "prev domain") < 0) {
        LOG_ERROR("BRIKCFileRemoveKey failed [0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    return true;
}

bool setSchedule(const char* json) {
    if (QORVConfbkpADScheduleSet(json) < 0) {
        LOG_ERROR("Failed to set domain schedule");
        return false;
    }
    return true;
}

bool setAdministrators(ConfbkpADConf& conf) {
    if (QORVConfbkpADAdminSet(&conf) < 0) {
        LOG_ERROR("Failed to set domain admins");
        return false;
    }
    return true;
}

// What follows a join stands on it, not on each other.
bool SetToDomain(ConfbkpADConf& conf) {
    if (!joinThroughDomainDns(conf)) {
        return false;
    }
    const bool isPreviousForgotten = forgetPreviousDomain();
    QORVWinsDomainAddAdminGroup();  // Its result is not used: the lists set below decide.
    return allSucceeded({isPreviousForgotten, recordMode(WinsMode::Domain), setSchedule(conf.szSchedule),
                         setAdministrators(conf), waitForDomainAccounts()});
}

bool enterWorkgroup(const ConfbkpADConf& conf, bool isJoined) {
    if (isJoined) {
        return leaveDomain(orEmpty(conf.szName));
    }
    const auto workgroup = currentWorkgroup(isJoined);
    const auto before = workgroup ? stateBeforeRestore("workgroup", *workgroup) : std::nullopt;
    return before && setWorkgroup(orEmpty(conf.szName), *workgroup, *before);
}

bool enterDomain(ConfbkpADConf& conf) {
    if (!SetToDomain(conf)) {
        LOG_ERROR("fail to SetToDomain");
        return false;
    }
    return true;
}

bool restoreMembership(ConfbkpADConf& conf) {
    const bool isJoined = QORVWinsIsJoined();
    const bool areOptionsRestored = restoreOptions(conf);
    const bool hasMoved = conf.isDomain ? enterDomain(conf) : enterWorkgroup(conf, isJoined);
    return areOptionsRestored && hasMoved;
}

bool queryBackup(_tag_qorv_confbkp* h, ConfbkpADConf& conf) {
    if (QORVConfbkpADQuery(h, &conf) < 0) {
        LOG_ERROR("fail to QORVConfbkpADQuery");
        return false;
    }
    return true;
}

}  // namespace

int QORVConfbkpADImport(_tag_qorv_confbkp* h) try {
    if (!h) {
        LOG_ERROR("Bad parameter");
        return kMembershipUnreadable;
    }
    AdConf conf;
    if (!queryBackup(h, conf)) {
        return kMembershipUnreadable;
    }
    if (!restoreMembership(conf)) {
        return conf.isDomain ? kDomainNotRestored : kWorkgroupNotRestored;
    }
    return 0;
} catch (...) {
    return failOnException(kMembershipUnreadable);
}

int QORVConfbkpWorkGroupImport(_tag_qorv_confbkp* h) try {
    AdConf conf;
    if (!checkArgument(h, "((void *)0) != pConfbkp") || !queryBackup(h, conf)) {
        return -1;
    }
    if (conf.isDomain) {
        return 0;
    }
    const auto workgroup = currentWorkgroup(QORVWinsIsJoined());
    return workgroup && setWorkgroup(orEmpty(conf.szName), *workgroup, *workgroup) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
