#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <qorv/domain.h>
#include <qorv/keyfile.h>
#include <qorv/ldap.h>
#include <standin/call.h>
#include <standin/directory.h>
#include <standin/files.h>
#include <standin/hash.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr Table kServers{"reachable_ldap_servers"};
constexpr char kSecret[] = "ldap.secret";
constexpr char kSmbSupport[] = "ldap.smb_support";

constexpr char kDomainSection[] = "domain/example.com";
constexpr char kFilterSection[] = "filter";
constexpr char kMapSection[] = "map";
constexpr char kLineFormat[] = "%s = %s\n";

// The server's record when it accepts the account, else null.
Json::Value logIn(const char* address, const char* baseDn, const char* bindDn, const char* password) {
    if (!address || !baseDn || !bindDn || !password) {
        return fail(kErrBadArgument, Json::Value());
    }
    const Json::Value server = kServers.get(address);
    if (server["baseDn"] != baseDn) {
        return fail(kErrNotFound, Json::Value());
    }
    return server["bindDn"] == bindDn && server["password"] == password ? server
                                                                        : fail(kErrNotPermitted, Json::Value());
}

int setSmbSupport(int mode) {
    return QORVLDAPIsBinded() ? setSetting(kSmbSupport, mode) : fail(kErrNotPermitted);
}

// Builds the file as a draft of the same change, so that a refused key leaves the old one as it is.
int writeSections(const std::string& path, std::initializer_list<std::pair<const char*, const BRIKSZHASH*>> sections) {
    Batch batch;
    const std::string draft = path + ".draft";
    bool isWritten = writeFile(draft, "", 0600);
    for (const auto& [name, pairs] : sections) {
        isWritten = isWritten && BRIKCFileAddSection(draft.c_str(), name, pairs, kLineFormat) >= 0;
    }
    const auto content = isWritten ? readFile(draft) : std::nullopt;
    return content && removeFile(draft) && writeFile(path, *content, 0600) && batch.commit() ? 0 : -1;
}

}  // namespace

int QORVLDAPIsBinded() {
    const Call call(__func__);
    return access(kSssdConf, F_OK) == 0;
}

int QORVLDAPIsSMBSupportEnable() {
    const Call call(__func__);
    return kSettings.get(kSmbSupport).asInt();
}

int QORVLDAPSetSMBSupportPAM() {
    PLATFORM_CALL(-1);
    return setSmbSupport(kLdapSmbPam);
}

int QORVLDAPSetSMBSupportLdapsam() {
    PLATFORM_CALL(-1);
    return setSmbSupport(kLdapSmbLdapsam);
}

int QORVLDAPInfoGetFromConf(const char* path, const char* key, char* value, size_t size) {
    PLATFORM_CALL(-1, path, key);
    const int found = BRIKCFileGetKeyValue(path, key, value, size, 0);
    return found > 0 ? 0 : found == 0 ? fail(kErrNotFound) : -1;
}

int QORVLDAPConfigGet(const char* key, char* value, size_t size) {
    PLATFORM_CALL(-1, key);
    return QORVLDAPInfoGetFromConf(kSssdConf, key, value, size);
}

int QORVLDAPSecretGet(char* password, size_t size) {
    PLATFORM_CALL(-1);
    return getSetting(kSecret, password, size);
}

int QORVLDAPSSSDProfileGet(const char* path, BRIKSZHASH** filter, BRIKSZHASH** map) {
    PLATFORM_CALL(-1, path);
    const bool isRead =
        BRIKCFileGetSection(path, kFilterSection, filter) >= 0 && BRIKCFileGetSection(path, kMapSection, map) >= 0;
    return isRead ? 0 : -1;
}

int QORVLDAPSSSDProfileSet(const char* path, const BRIKSZHASH* filter, const BRIKSZHASH* map) {
    PLATFORM_CALL(-1, path);
    if (!path || !filter || !map) {
        return fail(kErrBadArgument);
    }
    // The domain's section comes first, so that no attribute map is ever taken for one of its keys.
    const BRIKSZHASH domain;
    return writeSections(path, {{kDomainSection, &domain}, {kFilterSection, filter}, {kMapSection, map}});
}

int QORVLDAPSSSDDomainSectionGet(char* name, size_t size) {
    PLATFORM_CALL(-1);
    if (!QORVLDAPIsBinded()) {
        return fail(kErrNotFound);
    }
    return copyOut(kDomainSection, name, size) ? 0 : fail(kErrBadArgument);
}

int QORVLDAPConfSectionSetOne(const char* path, int /*flags*/, const char* section, const char* key, const char* value,
                              const char* lineFormat, int mayAddSection) {
    PLATFORM_CALL(-1, path, section, key);
    if (!section || !key || !value) {
        return fail(kErrBadArgument);
    }
    BRIKSZHASH held;
    BRIKSZHASH* pairs = &held;
    const bool hasSection = BRIKCFileGetSection(path, section, &pairs) > 0;
    held.pairs[key] = value;
    if (hasSection) {
        return BRIKCFileSetSection(path, section, nullptr, pairs, lineFormat);
    }
    return mayAddSection ? BRIKCFileAddSection(path, section, pairs, lineFormat) : fail(kErrNotFound);
}

LdapEncryption QORVLDAPSSLToType(const char* text) {
    const std::string_view setting = text ? text : "";
    return setting == "yes"         ? LdapEncryption::Ssl
           : setting == "start_tls" ? LdapEncryption::StartTls
                                    : LdapEncryption::None;
}

int QORVLDAPClientCheckBindInfo(const QORVLDAP_CHECK_INFO* info) {
    PLATFORM_CALL(-1, info->server);
    return logIn(info->server, info->baseDn, info->bindDn, info->password).isNull() ? -1 : 0;
}

int QORVLDAPBrowserCheckServerType(QORVLDAP_CHECK_INFO* info) {
    PLATFORM_CALL(-1, info->server);
    const Json::Value server = logIn(info->server, info->baseDn, info->bindDn, info->password);
    info->serverType = static_cast<LdapServerType>(server["type"].asInt());
    return server.isNull() ? -1 : 0;
}

int QORVLDAPBindInfoAlloc(QORVLDAP_BIND_INFO** info) {
    PLATFORM_CALL(-1);
    *info = new QORVLDAP_BIND_INFO{};
    return 0;
}

void QORVLDAPBindInfoFree(QORVLDAP_BIND_INFO* info) {
    delete info;
}

int QORVLDAPBind(const QORVLDAP_BIND_INFO* info) {
    PLATFORM_CALL(-1, info->server);
    if (!info->encryption || info->uidmapMin > info->uidmapMax || info->gidmapMin > info->gidmapMax) {
        return fail(kErrBadArgument);
    }
    if (QORVWinsIsJoined()) {
        return fail(kErrBusy);
    }
    if (logIn(info->server, info->baseDn, info->bindDn, info->password).isNull()) {
        return -1;
    }
    const std::string scheme = QORVLDAPSSLToType(info->encryption) == LdapEncryption::Ssl ? "ldaps://" : "ldap://";
    const BRIKSZHASH domain{{
        {"ldap_uri", scheme + info->server},
        {"ldap_search_base", info->baseDn},
        {"ldap_default_bind_dn", info->bindDn},
        {"ssl", info->encryption},
        {"uidmap_min", std::to_string(info->uidmapMin)},
        {"uidmap_max", std::to_string(info->uidmapMax)},
        {"gidmap_min", std::to_string(info->gidmapMin)},
        {"gidmap_max", std::to_string(info->gidmapMax)},
        {"ldap_group_nesting_level", std::to_string(info->nestingLevel)},
    }};
    Batch batch;
    const bool isBound =
        setSetting(kSecret, info->password) == 0 && writeSections(kSssdConf, {{kDomainSection, &domain}}) == 0;
    return isBound && batch.commit() ? 0 : -1;
}

int QORVLDAPUnBind() {
    PLATFORM_CALL(-1);
    Batch batch;
    for (const char* path : {kSssdConf, kSssdProfileConf}) {
        removeFile(path);
    }
    kSettings.erase(kSecret);
    kSettings.erase(kSmbSupport);
    return batch.commit() ? 0 : -1;
}

bool standin::offerLdapServer(const LdapServer& server) {
    Json::Value record;
    record["baseDn"] = server.baseDn;
    record["bindDn"] = server.bindDn;
    record["password"] = server.password;
    record["type"] = static_cast<int>(server.type);
    return kServers.put(server.address, record);
}

bool standin::bindToLdap(const LdapServer& server) {
    const QORVWINS_JOIN leave{WinsMode::Workgroup, "WORKGROUP"};
    const QORVLDAP_BIND_INFO info{server.address.c_str(), server.baseDn.c_str(), server.bindDn.c_str(),
                                  server.password.c_str(), "yes"};
    return (!QORVWinsIsJoined() || QORVWinsJoinDomain(&leave) == 0) && QORVLDAPBind(&info) == 0;
}
