#include <unistd.h>

#include <qorv/ldap.h>

#include "account/id_range.h"
#include "coreservice/confbkp_ldap.h"
#include "util/strings.h"

using namespace confbkp;

namespace {

constexpr uint32_t kEventBindFailed = 0x12100123;
constexpr char kDefaultDomainSection[] = "domain/example.com";

// Nothing when the server does not accept the backup's account.
std::optional<LdapServerType> checkServer(const ConfbkpLDAPConf& conf) {
    QORVLDAP_CHECK_INFO info{.server = orEmpty(conf.szServerAddr),
                             .baseDn = orEmpty(conf.szBaseDN),
                             .bindDn = orEmpty(conf.szBindDN),
                             .password = orEmpty(conf.szPasswd),
                             .encryption = QORVLDAPSSLToType(orEmpty(conf.szEncrypt))};
    if (QORVLDAPClientCheckBindInfo(&info) < 0 || QORVLDAPBrowserCheckServerType(&info) < 0) {
        LOG_ERROR("Fail to QORVLDAPClientCheckBindInfo");
        return std::nullopt;
    }
    return info.serverType;
}

const char* profileNameHere(const char* storedName) {
    const auto path = shippedProfilePath(storedName);
    const bool isKnown = std::string_view(storedName) == kStandardProfile || (path && access(path->c_str(), R_OK) == 0);
    return isKnown ? storedName : kCustomizedProfile;
}

std::string domainSection() {
    char section[1024] = "";
    return QORVLDAPSSSDDomainSectionGet(section, sizeof section) < 0 ? kDefaultDomainSection : section;
}

bool setProfile(const ConfbkpLDAPConf& conf) {
    const char* name = profileNameHere(conf.szProfile);
    if (QORVLDAPSSSDProfileSet(kSssdProfileConf, conf.profileFilter, conf.profileMap) < 0) {
        LOG_ERROR("Failed to set profile.");
        return false;
    }
    const std::string section = domainSection();
    if (QORVLDAPConfSectionSetOne(kSssdProfileConf, 0, section.c_str(), kProfileKey, name, "%s = %s\n", 1) < 0) {
        LOG_ERROR("Failed to set profile name [%s].", name);
        return false;
    }
    return true;
}

bool bindToServer(const ConfbkpLDAPConf& conf) {
    Owned<QORVLDAP_BIND_INFO, QORVLDAPBindInfoFree> info;
    if (QORVLDAPBindInfoAlloc(outPtr(info)) < 0) {
        LOG_ERROR("QORVLDAPBindInfoAlloc failed [0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    info->server = orEmpty(conf.szServerAddr);
    info->baseDn = orEmpty(conf.szBaseDN);
    info->bindDn = orEmpty(conf.szBindDN);
    info->password = orEmpty(conf.szPasswd);
    info->encryption = orEmpty(conf.szEncrypt);
    info->uidmapMin = conf.uidmapMin;
    info->uidmapMax = conf.uidmapMax;
    info->gidmapMin = conf.gidmapMin;
    info->gidmapMax = conf.gidmapMax;
    info->nestingLevel = conf.nestedGroupLevel;
    if (QORVLDAPBind(info.get()) < 0) {
        LOG_ERROR("Fail to QORVLDAPBind");
        raiseEvent({EventLevel::Error, kEventBindFailed});
        return false;
    }
    return true;
}

bool setSmbSupport(bool usesPam) {
    if ((usesPam ? QORVLDAPSetSMBSupportPAM() : QORVLDAPSetSMBSupportLdapsam()) < 0) {
        LOG_ERROR("Fail to %s", usesPam ? "QORVLDAPSetSMBSupportPAM" : "QORVLDAPSetSMBSupportLdapsam");
        return false;
    }
    return true;
}

// The directory's accounts take the ids of its ranges, which must leave this system's own to it.
bool leavesOwnIds(_tag_qorv_confbkp* h, const ConfbkpLDAPConf& conf) {
    const auto uid = findKeptId(h, kUsers, {conf.uidmapMin, conf.uidmapMax}, "directory's uid range");
    const auto gid = findKeptId(h, kGroups, {conf.gidmapMin, conf.gidmapMax}, "directory's gid range");
    return uid.isAbsent() && gid.isAbsent();
}

bool LDAPSetBind(const ConfbkpLDAPConf& conf) {
    const auto serverType = checkServer(conf);
    return serverType && setProfile(conf) && bindToServer(conf) &&
           setSmbSupport(conf.isEnableCIFS_PAP && serverType != LdapServerType::WithSambaSchema);
}

}  // namespace

int QORVConfbkpLDAPImport(_tag_qorv_confbkp* h) try {
    if (!h) {
        LOG_ERROR("Bad parameter");
        return -1;
    }
    LdapConf conf;
    if (QORVConfbkpLDAPQuery(h, &conf) < 0) {
        LOG_ERROR("Fail to QORVConfbkpLDAPQuery");
        return -1;
    }
    if (conf.isEnableLDAP && (!leavesOwnIds(h, conf) || !LDAPSetBind(conf))) {
        LOG_ERROR("Fail to LDAPSetBind");
        return -1;
    }
    if (!conf.isEnableLDAP && QORVLDAPUnBind() < 0) {
        LOG_ERROR("Fail to QORVLDAPUnBind");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
