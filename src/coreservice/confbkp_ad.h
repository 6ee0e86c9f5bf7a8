// What the export, the query, the import and the list of the Windows-network settings share.
#pragma once

#include <qorvconf-backup/service/domain.h>

#include "settings/settings_record.h"

namespace confbkp {

using AdConf = ScopedRecord<ConfbkpADConf, QORVConfbkpADDestory>;

inline constexpr SettingRow<ConfbkpADConf> kAdRows[] = {
    {"Ad_isDomain", &ConfbkpADConf::isDomain},
    {"Ad_Name", &ConfbkpADConf::szName},
    {"Ad_DNS", &ConfbkpADConf::szDNS},
    {"Ad_DC_IP", &ConfbkpADConf::szDCIP},
    {"Ad_NetBIOS", &ConfbkpADConf::szNetBIOS},
    {"Ad_FQDN", &ConfbkpADConf::szFQDN},
    {"Ad_isSyncNTP", &ConfbkpADConf::isSyncNTP},
    {"Ad_user", &ConfbkpADConf::szUser},
    {"Ad_passwd", &ConfbkpADConf::szPasswd},
    {"Ad_Nested_Groups", field<&ConfbkpADConf::smbAdvConf, &QORVSMBAdvConf::nestedGroups>},
    {"Ad_RPC_Enum", field<&ConfbkpADConf::smbAdvConf, &QORVSMBAdvConf::rpcEnum>},
    {"Ad_Schedule", &ConfbkpADConf::szSchedule},
    {"Ad_Manage_Mode", &ConfbkpADConf::manageMode},
    {"Ad_Domain_Admin_Users", &ConfbkpADConf::szDomainAdminUsers},
    {"Ad_Domain_Admin_Groups", &ConfbkpADConf::szDomainAdminGroups},
    {"Ad_winbind_directly_connect_trust", &ConfbkpADConf::isWinbindDirectConnectTrust},
    {"Ad_client_ldap_sasl_wrapping", &ConfbkpADConf::szClientLdapSaslWrapping},
    {"Ad_ldap_ssl", &ConfbkpADConf::szLdapSsl},
    {"Ad_ldap_ssl_ads", &ConfbkpADConf::isLdapSslAds},
};

/// A key of kSmbConfig.
inline constexpr char kSyncTimeKey[] = "qorv sync dctime";

/// A file of further options, and its keys.
inline constexpr char kSmbInfoFile[] = "/etc/samba/smbinfo.conf";
inline constexpr char kDirectTrustKey[] = "winbind direct connect trust";
inline constexpr char kSaslWrappingKey[] = "client ldap sasl wrapping";
inline constexpr char kLdapSslKey[] = "ldap ssl";
inline constexpr char kLdapSslAdsKey[] = "ldap ssl ads";

}  // namespace confbkp
