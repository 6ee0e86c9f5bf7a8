#include <netinet/in.h>

#include <qorv/domain.h>
#include <qorv/file.h>
#include <qorv/process.h>

#include "coreservice/confbkp_ad.h"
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

void restoreSmbInfo(const ConfbkpADConf& conf) {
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
    for (const auto& [key, value, setFailure, removeFailure] : options) {
        if (*value && BRIKCFileSetKeyValue(kSmbInfoFile, key, value, "\t%s=%s\n") < 0) {
            LOG_ERROR("%s", setFailure);
        } else if (!*value && BRIKCFileRemoveKey(kSmbInfoFile, key) < 0) {
            LOG_ERROR("%s", removeFailure);
        }
    }
}

bool restoreOptions(const ConfbkpADConf& conf) {
    if (!setDomainDns(conf.szDNS)) {
        return false;
    }
    if (QORVWinsSetGlobalSectionKey(kSyncTimeKey, conf.isSyncNTP ? "yes" : "no") < 0) {
        LOG_ERROR("fail to Set SyncNTP");
        return false;
    }
    if (QORVSMBAdvConfSet(conf.smbAdvConf, kSmbDomainOptions) < 0) {
        LOG_ERROR("ADAdvOptRestore() Failed!");
    }
    restoreSmbInfo(conf);
    return true;
}

void recordMode(WinsMode mode) {
    if (QORVWinsSetDomainConfig(mode) < 0) {
        LOG_ERROR("Failed to save domain info.");
    }
}

bool setWorkgroup(const char* name, const std::string& current) {
    if (name == current) {
        return true;
    }
    if (QORVWorkgroupSet(name) < 0) {
        LOG_ERROR("fail to set work group");
        return false;
    }
    recordMode(WinsMode::Workgroup);
    return true;
}

bool leaveDomain(const char* workgroup) {
    const QORVWINS_JOIN request{.mode = WinsMode::Workgroup, .name = workgroup, .user = "", .password = ""};
    if (QORVWinsJoinDomain(&request) < 0) {
        LOG_ERROR("Failed to clear domain info");
        LOG_ERROR("fail to set work group");
        return false;
    }
    if (QORVWinsSetDomainConfig(WinsMode::Workgroup) != 0) {
        LOG_ERROR("set domain config fail");
    }
    if (QORVConfbkpADScheduleRemove() < 0) {
        LOG_ERROR("Failed to remove domain schedule");
    }
    if (const SettingsLock lock; lock) {
        BRIKCFileRemoveKey(kSystemSettings, kDomainDnsKey);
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
    KeyValue held = readKey(kSystemSettings, kDomainDnsKey);
    if (held.failed()) {
        LOG_ERROR("fail to get domain_dns");
    }
    if (BRIKCFileRemoveKey(kSystemSettings, kDomainDnsKey) < 0) {
        LOG_ERROR("fail to remove key");
        return std::nullopt;
    }
    return std::move(held.value);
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

// A join sets off two processes that fetch the domain's accounts, and the imports after this one look those up.
void waitForDomainAccounts() {
    constexpr unsigned kSecondsToStart = 5;
    BRIKCSleep(kSecondsToStart);
    for (const char* pidFile : {"/tmp/domain_user.pid", "/tmp/domain_group.pid"}) {
        while (isRunning(pidFile)) {
            BRIKCSleep(1);
        }
    }
}

bool SetToDomain(ConfbkpADConf& conf) {
    if (!joinThroughDomainDns(conf)) {
        return false;
    }
    if (BRIKCFileExist(kSmbInfoFile) && BRIKCFileRemoveKey(kSmbInfoFile, "prev domain") < 0) {
        LOG_ERROR("BRIKCFileRemoveKey failed [0x%04X %s:%d]", PLATFORM_ERROR);
    }
    QORVWinsDomainAddAdminGroup();
    recordMode(WinsMode::Domain);
    if (QORVConfbkpADScheduleSet(conf.szSchedule) < 0) {
        LOG_ERROR("Failed to set domain schedule");
        return false;
    }
    if (QORVConfbkpADAdminSet(&conf) < 0) {
        LOG_ERROR("Failed to set domain admins");
        return false;
    }
    waitForDomainAccounts();
    return true;
}

bool restoreMembership(ConfbkpADConf& conf) {
    const bool isJoined = QORVWinsIsJoined();
    const auto workgroup = currentWorkgroup(isJoined);
    if (!workgroup || !restoreOptions(conf)) {
        return false;
    }
    if (!conf.isDomain) {
        return isJoined ? leaveDomain(orEmpty(conf.szName)) : setWorkgroup(orEmpty(conf.szName), *workgroup);
    }
    if (!SetToDomain(conf)) {
        LOG_ERROR("fail to SetToDomain");
        return false;
    }
    return true;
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
    return workgroup && setWorkgroup(orEmpty(conf.szName), *workgroup) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
