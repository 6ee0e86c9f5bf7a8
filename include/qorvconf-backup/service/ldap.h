// The LDAP client's settings: one half of the routine "workgroup_domain_ldap" (see directory_service.h).
#pragma once

#include <qorv/strings.h>

#include <qorvconf-backup/api.h>

struct ConfbkpLDAPConf {
    int isEnableLDAP;
    char* szServerAddr;  ///< Without its scheme.
    char* szEncrypt;     ///< "yes" is SSL, "start_tls" is StartTLS, anything else is no encryption.
    char* szBaseDN;
    char* szBindDN;
    char* szPasswd;       ///< In plain text after a query; a backup holds it encrypted.
    char* szNestedGroup;  ///< "yes" or "no".
    int isEnableCIFSsp;
    int isEnableCIFS_PAP;
    char* szProfile;  ///< "standard", "customized", or the name of a profile that a system ships.
    BRIKSZHASH* profileFilter;
    BRIKSZHASH* profileMap;
    unsigned uidmapMin;
    unsigned uidmapMax;
    unsigned gidmapMin;
    unsigned gidmapMax;
    unsigned nestedGroupLevel;  ///< 0 when nested groups are not resolved.
};

extern "C" {

/// Fails for a bound appliance whose bind password cannot be read or encrypted.
QORVCONF_API int QORVConfbkpLDAPExport(_tag_qorv_confbkp* h);

/// Fills the record from a backup; a setting without a row is 0 or NULL, but for szNestedGroup and szProfile. The
/// hashes hold this system's profile of that name if it ships one, and else the backup's filters and maps. The caller
/// passes the record to Destory, whatever the outcome.
QORVCONF_API int QORVConfbkpLDAPQuery(_tag_qorv_confbkp* h, ConfbkpLDAPConf* conf);
QORVCONF_API int QORVConfbkpLDAPDestory(ConfbkpLDAPConf* conf);

/// 1 when the backed-up appliance was bound; 0 when it was not, or the backup cannot be read; -1 for NULL.
QORVCONF_API int CheckBkpLdap(_tag_qorv_confbkp* h);

/// Binds this appliance as the backed-up one was, or unbinds it. What was changed before a failure stays changed.
QORVCONF_API int QORVConfbkpLDAPImport(_tag_qorv_confbkp* h);
}
