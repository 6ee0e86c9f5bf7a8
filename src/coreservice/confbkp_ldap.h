// What the export, the query, the import and the list of the LDAP settings share.
#pragma once

#include <optional>
#include <string>

#include <qorvconf-backup/service/ldap.h>

#include "settings/settings_record.h"

namespace confbkp {

using LdapConf = ScopedRecord<ConfbkpLDAPConf, QORVConfbkpLDAPDestory>;

inline constexpr SettingRow<ConfbkpLDAPConf> kLdapRows[] = {
    {"LDAP_isEnableLDAP", &ConfbkpLDAPConf::isEnableLDAP},
    {"LDAP_isEnableCIFSsp", &ConfbkpLDAPConf::isEnableCIFSsp},
    {"LDAP_isEnableCIFS_PAP", &ConfbkpLDAPConf::isEnableCIFS_PAP},
    {"LDAP_szServerAddr", &ConfbkpLDAPConf::szServerAddr},
    {"LDAP_szEncrypt", &ConfbkpLDAPConf::szEncrypt},
    {"LDAP_szNestedGroup", &ConfbkpLDAPConf::szNestedGroup},
    {"LDAP_szBaseDN", &ConfbkpLDAPConf::szBaseDN},
    {"LDAP_szBindDN", &ConfbkpLDAPConf::szBindDN},
    {"LDAP_szPasswd", &ConfbkpLDAPConf::szPasswd},
    {"LDAP_szProfile", &ConfbkpLDAPConf::szProfile},
};

struct LdapNumber {
    const char* key;
    const char* platformKey;
    unsigned ConfbkpLDAPConf::*member;
};

/// The rows that follow kLdapRows.
inline constexpr LdapNumber kLdapNumbers[] = {
    {"LDAP_szUidmapMin", "uidmap_min", &ConfbkpLDAPConf::uidmapMin},
    {"LDAP_szUidmapMax", "uidmap_max", &ConfbkpLDAPConf::uidmapMax},
    {"LDAP_szGidmapMin", "gidmap_min", &ConfbkpLDAPConf::gidmapMin},
    {"LDAP_szGidmapMax", "gidmap_max", &ConfbkpLDAPConf::gidmapMax},
    {"LDAP_szNestedGroupLevel", "ldap_group_nesting_level", &ConfbkpLDAPConf::nestedGroupLevel},
};

/// A hash of the profile has one row for each pair, whose key is the prefix and the pair's key.
struct ProfileHash {
    const char* prefix;
    BRIKSZHASH* ConfbkpLDAPConf::*member;
};

inline constexpr ProfileHash kProfileHashes[] = {
    {"filter", &ConfbkpLDAPConf::profileFilter},
    {"map", &ConfbkpLDAPConf::profileMap},
};

inline constexpr char kProfileKey[] = "profile";
inline constexpr char kStandardProfile[] = "standard";
inline constexpr char kCustomizedProfile[] = "customized";

/// Gives a cleared record its two hashes. A failure is logged.
[[nodiscard]] bool allocateProfile(ConfbkpLDAPConf& conf, Where where = Where());

/// Where this system would ship the profile that a backup names. Nothing for a name that leads anywhere else.
std::optional<std::string> shippedProfilePath(const char* name);

}  // namespace confbkp
