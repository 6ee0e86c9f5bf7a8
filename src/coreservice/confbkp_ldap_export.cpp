#include <qorv/error.h>
#include <qorv/file.h>
#include <qorv/ldap.h>
#include <qorv/string_cipher.h>

#include "coreservice/confbkp_ldap.h"
#include "coreservice/stored_password.h"
#include "util/strings.h"

using namespace confbkp;

namespace {

enum class Absent { IsFailure, IsEmpty };

bool readText(const char* path, const char* key, char*& field, Absent absent = Absent::IsFailure) {
    char value[1024] = "";
    if (QORVLDAPInfoGetFromConf(path, key, value, sizeof value) >= 0) {
        assignText(field, value);
        return true;
    }
    if (absent == Absent::IsEmpty && BRIKCErrGet() == kErrNotFound) {
        return true;
    }
    LOG_ERROR("Fail to get [%s], [0x%04X %s:%d]", key, PLATFORM_ERROR);
    return false;
}

std::string withoutScheme(std::string uri) {
    for (const std::string_view scheme : {"ldap://", "ldaps://"}) {
        if (const size_t start = uri.find(scheme); start != std::string::npos) {
            return uri.erase(start, scheme.size());
        }
    }
    return uri;
}

bool readServer(ConfbkpLDAPConf& conf) {
    if (!readText(kSssdConf, "ldap_uri", conf.szServerAddr)) {
        return false;
    }
    assignText(conf.szServerAddr, withoutScheme(conf.szServerAddr));
    return readText(kSssdConf, "ldap_search_base", conf.szBaseDN) &&
           readText(kSssdConf, "ldap_default_bind_dn", conf.szBindDN) && readText(kSssdConf, "ssl", conf.szEncrypt);
}

bool readNumbers(ConfbkpLDAPConf& conf) {
    for (const LdapNumber& setting : kLdapNumbers) {
        char text[16] = "";
        if (QORVLDAPConfigGet(setting.platformKey, text, sizeof text) < 0) {
            LOG_ERROR("Fail to get [%s], [0x%04X %s:%d]", setting.platformKey, PLATFORM_ERROR);
            return false;
        }
        const auto number = *text ? parseNumber<unsigned>(text) : 0U;
        if (!number) {
            LOG_ERROR("fail to parse int: %s", text);
            return false;
        }
        conf.*setting.member = *number;
    }
    assignText(conf.szNestedGroup, conf.nestedGroupLevel ? "yes" : "no");
    return true;
}

bool readProfile(ConfbkpLDAPConf& conf) {
    if (!BRIKCFileExist(kSssdProfileConf)) {
        return true;
    }
    // A profile file without its name, which a bind that failed half-way leaves, holds no named profile.
    if (!readText(kSssdProfileConf, kProfileKey, conf.szProfile, Absent::IsEmpty)) {
        return false;
    }
    if (QORVLDAPSSSDProfileGet(kSssdProfileConf, &conf.profileFilter, &conf.profileMap) < 0) {
        LOG_ERROR("Failed to get mapping of sssd from %s [0x%04X %s:%d]", kSssdProfileConf, PLATFORM_ERROR);
        return false;
    }
    return true;
}

bool readPassword(ConfbkpLDAPConf& conf) {
    char password[kPlainTextSize] = "";
    if (QORVLDAPSecretGet(password, sizeof password) >= 0) {
        return encryptPassword(password, conf.szPasswd);
    }
    if (conf.isEnableLDAP) {
        LOG_ERROR("Fail to get passwd");
    }
    return !conf.isEnableLDAP;
}

// A text that stays NULL is written as an empty one.
bool readFromSystem(ConfbkpLDAPConf& conf) {
    if (!allocateProfile(conf)) {
        return false;
    }
    conf.isEnableLDAP = QORVLDAPIsBinded() == 1;
    conf.isEnableCIFSsp = QORVLDAPIsSMBSupportEnable() != kLdapSmbOff;
    conf.isEnableCIFS_PAP = QORVLDAPIsSMBSupportEnable() == kLdapSmbPam;
    if (!BRIKCFileExist(kSssdConf)) {
        assignText(conf.szEncrypt, "no");
        assignText(conf.szNestedGroup, "no");
        return true;
    }
    return readServer(conf) && readNumbers(conf) && readProfile(conf) && readPassword(conf);
}

bool writeProfileRows(_tag_qorv_confbkp* h, const char* prefix, const BRIKSZHASH* pairs) {
    StringList keys;
    if (BRIKCSzHashEnumKey(pairs, keys.out()) < 0) {
        LOG_ERROR("Failed to enum keys in profile [0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    for (const char* key : keys) {
        const char* value = BRIKCSzHashGetValue(pairs, key);
        if (!value) {
            LOG_ERROR("Failed to get key-value pair [0x%04X %s:%d]", PLATFORM_ERROR);
            return false;
        }
        if (!execute(h, Sql("insert into %q values('%q%q','%q')", kConfigTable, prefix, key, value))) {
            return false;
        }
    }
    return true;
}

bool QORVConfbkpLDAPInsertDb(_tag_qorv_confbkp* h, ConfbkpLDAPConf& conf) {
    SettingBatch batch;
    addSettings(batch, kLdapRows, conf);
    for (const LdapNumber& setting : kLdapNumbers) {
        batch.add(setting.key, conf.*setting.member);
    }
    if (!writeRows(h, batch)) {
        return false;
    }
    for (const ProfileHash& hash : kProfileHashes) {
        if (!writeProfileRows(h, hash.prefix, conf.*hash.member)) {
            LOG_ERROR("Fail to insert LDAP profile %s", hash.prefix);
            return false;
        }
    }
    return true;
}

}  // namespace

int QORVConfbkpLDAPExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    LdapConf conf;
    if (!readFromSystem(conf)) {
        LOG_ERROR("Fail to get info!");
        return -1;
    }
    if (!QORVConfbkpLDAPInsertDb(h, conf)) {
        LOG_ERROR("Fail to QORVConfbkpLDAPInsertDb!");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
