// The workgroup or Windows domain: the routine "workgroup", and one half of "workgroup_domain_ldap" (see
// directory_service.h).
#pragma once

#include <qorv/smb.h>

#include <qorvconf-backup/api.h>

struct ConfbkpADConf {
    int isDomain;  ///< 1 for a member of a domain; 0 for a workgroup, and for the domain's controller itself.
    char* szName;  ///< Of the workgroup, or the domain's short name.
    char* szDNS;
    char* szDCIP;
    char* szNetBIOS;
    char* szFQDN;
    int isSyncNTP;
    char* szUser;
    char* szPasswd;             ///< In plain text after a query; a backup holds it encrypted.
    char* szSchedule;           ///< The JSON text of the task that updates the domain's accounts; empty without one.
    int manageMode;             ///< 0 with trusted domains, 1 without.
    QORVSMBAdvConf smbAdvConf;  ///< A backup holds nestedGroups and rpcEnum only.
    char* szDomainAdminUsers;   ///< Separated by ",", as is the next.
    char* szDomainAdminGroups;
    int isWinbindDirectConnectTrust;
    char* szClientLdapSaslWrapping;
    char* szLdapSsl;
    int isLdapSslAds;
};

/// The failures of QORVConfbkpADImport.
inline constexpr int kWorkgroupNotRestored = -1;
inline constexpr int kDomainNotRestored = -2;
inline constexpr int kMembershipUnreadable = -3;

extern "C" {

QORVCONF_API int QORVConfbkpADExport(_tag_qorv_confbkp* h);

/// Fills the record from a backup; a setting without a row is 0 or NULL. The caller passes the record to Destory,
/// whatever the outcome.
QORVCONF_API int QORVConfbkpADQuery(_tag_qorv_confbkp* h, ConfbkpADConf* conf);
/// NULL is ignored.
QORVCONF_API void QORVConfbkpADDestory(ConfbkpADConf* conf);

/// The backup's isDomain; 0 when it cannot be read.
QORVCONF_API int CheckBkpWorkgroupOrDomain(_tag_qorv_confbkp* h);

/// Sets the workgroup, leaving a domain if need be, or joins the backup's domain and waits until its accounts have
/// been fetched, for some minutes at most. A refused join puts the DNS server back. A step that fails is logged and the
/// steps that do not stand on it still run; the result then gives the failure.
/// 0, or one of the three failures above.
QORVCONF_API int QORVConfbkpADImport(_tag_qorv_confbkp* h);
/// Restores the workgroup's name alone, and nothing from the backup of a domain member.
QORVCONF_API int QORVConfbkpWorkGroupImport(_tag_qorv_confbkp* h);

/// Between this system's domain administrators and the record's two lists of them.
QORVCONF_API int QORVConfbkpADAdminGet(ConfbkpADConf* conf);
QORVCONF_API int QORVConfbkpADAdminSet(ConfbkpADConf* conf);

/// Reads this system's domain update task into szSchedule.
QORVCONF_API int QORVConfbkpADScheduleGet(ConfbkpADConf* conf);
/// Replaces that task; NULL and an empty text only remove it. A task whose command is not the domain update is refused,
/// and the present one stays.
QORVCONF_API int QORVConfbkpADScheduleSet(const char* json);
QORVCONF_API int QORVConfbkpADScheduleRemove();
}
