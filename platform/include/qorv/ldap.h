// The LDAP client. Unless said otherwise, a negative result is a failure.
#pragma once

#include <cstddef>

#include <qorv/strings.h>

inline constexpr char kSssdConf[] = "/etc/sssd/sssd.conf";
inline constexpr char kSssdProfileConf[] = "/etc/sssd/conf.d/profile.conf";
/// Holds one file for each profile that the system ships.
inline constexpr char kSssdProfileFolder[] = "/etc.defaults/sssd/sssd.profiles";

/// What QORVLDAPIsSMBSupportEnable answers.
inline constexpr int kLdapSmbOff = 0;
inline constexpr int kLdapSmbPam = 1;
inline constexpr int kLdapSmbLdapsam = 2;

enum class LdapEncryption : int { None = 0, Ssl = 1, StartTls = 2 };
enum class LdapServerType : int { Other = 0, WithSambaSchema = 1 };

struct QORVLDAP_CHECK_INFO {
    const char* server;
    const char* baseDn;
    const char* bindDn;
    const char* password;
    LdapEncryption encryption;
    LdapServerType serverType;  ///< Filled by QORVLDAPBrowserCheckServerType.
};

/// The texts stay the caller's.
struct QORVLDAP_BIND_INFO {
    const char* server;
    const char* baseDn;
    const char* bindDn;
    const char* password;
    const char* encryption;  ///< "yes", "start_tls" or "no".
    int reserved;
    unsigned uidmapMin;
    unsigned uidmapMax;
    unsigned gidmapMin;
    unsigned gidmapMax;
    unsigned nestingLevel;
};

extern "C" {

/// 1 when bound.
int QORVLDAPIsBinded();
int QORVLDAPIsSMBSupportEnable();
/// Both need a bound client.
int QORVLDAPSetSMBSupportPAM();
int QORVLDAPSetSMBSupportLdapsam();

/// One key of an sssd file, or of kSssdConf. A key that is absent is a failure with kErrNotFound.
int QORVLDAPInfoGetFromConf(const char* path, const char* key, char* value, size_t size);
int QORVLDAPConfigGet(const char* key, char* value, size_t size);
/// The bind password in plain text; a failure when none is stored.
int QORVLDAPSecretGet(char* password, size_t size);

/// Adds the object filters and attribute maps of a profile file to the hashes.
int QORVLDAPSSSDProfileGet(const char* path, BRIKSZHASH** filter, BRIKSZHASH** map);
/// Replaces all that the file holds.
int QORVLDAPSSSDProfileSet(const char* path, const BRIKSZHASH* filter, const BRIKSZHASH* map);
/// The name of the domain's section in kSssdConf; a failure while unbound.
int QORVLDAPSSSDDomainSectionGet(char* name, size_t size);
/// Sets one key of a section. A missing section is made when mayAddSection is not 0.
int QORVLDAPConfSectionSetOne(const char* path, int flags, const char* section, const char* key, const char* value,
                              const char* lineFormat, int mayAddSection);

LdapEncryption QORVLDAPSSLToType(const char* text);
/// Both ask the server whether it accepts the account.
int QORVLDAPClientCheckBindInfo(const QORVLDAP_CHECK_INFO* info);
int QORVLDAPBrowserCheckServerType(QORVLDAP_CHECK_INFO* info);

int QORVLDAPBindInfoAlloc(QORVLDAP_BIND_INFO** info);
void QORVLDAPBindInfoFree(QORVLDAP_BIND_INFO* info);
/// A member of a Windows domain cannot bind.
int QORVLDAPBind(const QORVLDAP_BIND_INFO* info);
/// Forgets the server, the password and the profile. Succeeds also when not bound.
int QORVLDAPUnBind();
}
