#include <cstring>

#include <qorv/ldap.h>

#include "coreservice/confbkp_ldap.h"
#include "coreservice/stored_password.h"
#include "util/backup_path.h"
#include "util/strings.h"

using namespace confbkp;

namespace {

void applyNumbers(const std::vector<StoredSetting>& stored, ConfbkpLDAPConf& conf) {
    for (const StoredSetting& setting : stored) {
        for (const LdapNumber& number : kLdapNumbers) {
            if (setting.key == number.key) {
                conf.*number.member = static_cast<unsigned>(storedNumber(setting.value.c_str(), number.key));
            }
        }
    }
}

// Older backups have only the switch for nested groups or only their level, and name no profile.
void fillGaps(ConfbkpLDAPConf& conf) {
    constexpr unsigned kDefaultNestingLevel = 5;
    if (!conf.szNestedGroup) {
        assignText(conf.szNestedGroup, conf.nestedGroupLevel ? "yes" : "no");
    }
    if (std::string_view(conf.szNestedGroup) == "yes" && conf.nestedGroupLevel == 0) {
        conf.nestedGroupLevel = kDefaultNestingLevel;
    }
    if (!*orEmpty(conf.szProfile)) {
        assignText(conf.szProfile, kStandardProfile);
    }
}

bool queryProfileRows(_tag_qorv_confbkp* h, const char* prefix, BRIKSZHASH*& pairs) {
    const auto stored = loadSettings(h, prefix);
    if (!stored) {
        return false;
    }
    for (const StoredSetting& setting : *stored) {
        const std::string key = setting.key.substr(std::strlen(prefix));
        if (BRIKCSzHashSetValue(&pairs, key.c_str(), setting.value.c_str()) < 0) {
            LOG_ERROR("Set \"%s\" failed [0x%04X %s:%d]", key.c_str(), PLATFORM_ERROR);
            return false;
        }
    }
    return true;
}

bool loadShippedProfile(ConfbkpLDAPConf& conf) {
    const auto path = shippedProfilePath(conf.szProfile);
    if (!path || QORVLDAPSSSDProfileGet(path->c_str(), &conf.profileFilter, &conf.profileMap) < 0) {
        LOG_ERROR("load profile[%s] failed, [0x%04X %s:%d]", conf.szProfile, PLATFORM_ERROR);
        return false;
    }
    return true;
}

bool loadProfile(_tag_qorv_confbkp* h, ConfbkpLDAPConf& conf) {
    const std::string_view name = conf.szProfile;
    if (name == kStandardProfile || (name != kCustomizedProfile && loadShippedProfile(conf))) {
        return true;
    }
    for (const ProfileHash& hash : kProfileHashes) {
        if (!queryProfileRows(h, hash.prefix, conf.*hash.member)) {
            LOG_ERROR("Failt to query LDAP profile filter");
            return false;
        }
    }
    return true;
}

}  // namespace

bool confbkp::allocateProfile(ConfbkpLDAPConf& conf, Where where) {
    constexpr int kCapacity = 1024;
    conf.profileFilter = BRIKCSzHashAlloc(kCapacity);
    conf.profileMap = BRIKCSzHashAlloc(kCapacity);
    if (!conf.profileFilter || !conf.profileMap) {
        LOG_ERROR_AT(where, "Failed to allocate memory [0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    return true;
}

std::optional<std::string> confbkp::shippedProfilePath(const char* name) {
    if (!isPathComponent(name)) {
        return std::nullopt;
    }
    return std::string(kSssdProfileFolder) + '/' + name;
}

int QORVConfbkpLDAPQuery(_tag_qorv_confbkp* h, ConfbkpLDAPConf* conf) try {
    if (!checkParameters(h && conf)) {
        return -1;
    }
    *conf = {};
    const auto stored = allocateProfile(*conf) ? loadSettings(h, "LDAP_") : std::nullopt;
    if (!stored) {
        return -1;
    }
    if (!applySettings(*stored, kLdapRows, *conf)) {
        return -1;
    }
    applyNumbers(*stored, *conf);
    if (*orEmpty(conf->szPasswd) && !decryptPassword(conf->szPasswd)) {
        return -1;
    }
    fillGaps(*conf);
    return loadProfile(h, *conf) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpLDAPDestory(ConfbkpLDAPConf* conf) {
    if (releaseSettings(kLdapRows, conf) < 0) {
        return -1;
    }
    for (const ProfileHash& hash : kProfileHashes) {
        BRIKCSzHashFree(std::exchange(conf->*hash.member, nullptr));
    }
    return 0;
}

int CheckBkpLdap(_tag_qorv_confbkp* h) {
    if (!checkArgument(h, "((void *)0) != pConfbkp")) {
        return -1;
    }
    LdapConf conf;
    if (QORVConfbkpLDAPQuery(h, &conf) < 0) {
        LOG_ERROR("Fail to QORVConfbkpLDAPQuery");
        return 0;
    }
    return conf.isEnableLDAP;
}
