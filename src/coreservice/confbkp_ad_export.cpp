#include <netinet/in.h>

#include <qorv/domain.h>
#include <qorv/file.h>
#include <qorv/string_cipher.h>

#include "coreservice/confbkp_ad.h"
#include "coreservice/stored_password.h"
#include "util/strings.h"
#include "util/system.h"

using namespace confbkp;

namespace {

// A key that is absent gives an empty text: outside a domain most of them are.
bool readSmbText(const char* key, char*& field, const char* failure) {
    const Answer<std::string> setting = readSetting(kSmbConfig, key);
    if (setting.isUnknown()) {
        LOG_ERROR("%s", failure);
        return false;
    }
    assignText(field, setting.valueOr(""));
    return true;
}

bool readMembership(ConfbkpADConf& conf) {
    const bool isJoined = QORVWinsIsJoined();
    const bool isController = QORVWinsIsQorvADS();
    if (isJoined && QORVWinsADSJoined() && !readSetting(kSmbConfig, "realm").isFound()) {
        LOG_PLATFORM_ERROR("Fail to get realm");
        return false;
    }
    const Answer<std::string> workgroup = readSetting(kSmbConfig, "workgroup");
    if (workgroup.isUnknown()) {
        LOG_PLATFORM_ERROR("Fail to get workgroup");
        return false;
    }
    conf.isDomain = isJoined && !isController;
    assignText(conf.szName, workgroup.valueOr(""));
    return true;
}

bool readServers(ConfbkpADConf& conf) {
    char dns[INET_ADDRSTRLEN] = "";
    if (QORVNetDNSGet(dns, sizeof dns) < 0) {
        LOG_ERROR("Fail to get DNS");
        return false;
    }
    assignText(conf.szDNS, dns);
    if (!readSmbText("password server", conf.szDCIP, "Fail to get DC_IP") ||
        !readSmbText("workgroup", conf.szNetBIOS, "Fail to get NetBIOS") ||
        !readSmbText("realm", conf.szFQDN, "Fail to get FQDN")) {
        return false;
    }
    const Answer<std::string> syncTime = readSetting(kSmbConfig, kSyncTimeKey);
    if (syncTime.isUnknown()) {
        LOG_ERROR("Fail to get SyncNTP");
        return false;
    }
    conf.isSyncNTP = isYes(syncTime);
    return true;
}

bool readAccount(ConfbkpADConf& conf) {
    char domain[128] = "";
    char user[1024] = "";
    char password[kPlainTextSize] = "";
    if (QORVWinsGetAuthUser(domain, sizeof domain, user, sizeof user, password, sizeof password) < 0) {
        LOG_ERROR("Fail to get user and passwd");
        return false;
    }
    assignText(conf.szUser, user);
    return encryptPassword(password, conf.szPasswd);
}

bool readSmbInfoKey(const char* key, std::string& value) {
    Answer<std::string> setting = readSetting(kSmbInfoFile, key);
    if (setting.isUnknown()) {
        LOG_PLATFORM_ERROR("Fail to get [%s] of %s", key, kSmbInfoFile);
        return false;
    }
    value = setting.valueOr("");
    return true;
}

// Only a domain member has the file; a key that it lacks is empty.
bool readSmbInfo(ConfbkpADConf& conf) {
    if (!BRIKCFileExist(kSmbInfoFile)) {
        return true;
    }
    std::string directTrust, saslWrapping, ldapSsl, ldapSslAds;
    if (!readSmbInfoKey(kDirectTrustKey, directTrust) || !readSmbInfoKey(kSaslWrappingKey, saslWrapping) ||
        !readSmbInfoKey(kLdapSslKey, ldapSsl) || !readSmbInfoKey(kLdapSslAdsKey, ldapSslAds)) {
        return false;
    }
    conf.isWinbindDirectConnectTrust = directTrust == "yes";
    assignText(conf.szClientLdapSaslWrapping, saslWrapping);
    assignText(conf.szLdapSsl, ldapSsl);
    conf.isLdapSslAds = ldapSslAds == "yes";
    return true;
}

bool readOptions(ConfbkpADConf& conf) {
    if (QORVSMBAdvConfGet(&conf.smbAdvConf) < 0) {
        LOG_ERROR("Fail to get domain advance option");
        return false;
    }
    conf.manageMode = QORVWinIsEnableTrustDomain() == 0;
    if (QORVConfbkpADScheduleGet(&conf) < 0) {
        LOG_ERROR("Backup domain update schedule fail");
        return false;
    }
    if (QORVConfbkpADAdminGet(&conf) < 0) {
        LOG_ERROR("Backup domain admin fail");
        return false;
    }
    return readSmbInfo(conf);
}

bool QORVConfbkpADGetInfo(ConfbkpADConf& conf) {
    return readMembership(conf) && readServers(conf) && readAccount(conf) && readOptions(conf);
}

}  // namespace

int QORVConfbkpADExport(_tag_qorv_confbkp* h) {
    return exportRecord<AdConf>(h, QORVConfbkpADGetInfo, tableWriter(kAdRows),
                                {.read = "Fail to QORVConfbkpADGetInfo", .write = "Fail to QORVConfbkpADInsertDb"});
}
