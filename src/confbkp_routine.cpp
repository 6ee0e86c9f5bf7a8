#include "confbkp_routine.h"

#include <algorithm>

#include <qorv/system.h>

#include <qorvconf-backup/routine.h>
#include <qorvconf-backup/service/acl.h>
#include <qorvconf-backup/service/afp.h>
#include <qorvconf-backup/service/app_bandwidth.h>
#include <qorvconf-backup/service/app_privilege.h>
#include <qorvconf-backup/service/autoblock.h>
#include <qorvconf-backup/service/cifs.h>
#include <qorvconf-backup/service/ddns.h>
#include <qorvconf-backup/service/directory_service.h>
#include <qorvconf-backup/service/domain.h>
#include <qorvconf-backup/service/dos.h>
#include <qorvconf-backup/service/firewall.h>
#include <qorvconf-backup/service/ftp.h>
#include <qorvconf-backup/service/group.h>
#include <qorvconf-backup/service/homeservice.h>
#include <qorvconf-backup/service/hopbridge.h>
#include <qorvconf-backup/service/hvn_login_backup.h>
#include <qorvconf-backup/service/netbkp.h>
#include <qorvconf-backup/service/network_general.h>
#include <qorvconf-backup/service/network_interface.h>
#include <qorvconf-backup/service/nfs.h>
#include <qorvconf-backup/service/notification.h>
#include <qorvconf-backup/service/passwd_expiry.h>
#include <qorvconf-backup/service/passwdstrength.h>
#include <qorvconf-backup/service/portal.h>
#include <qorvconf-backup/service/portforward.h>
#include <qorvconf-backup/service/quota.h>
#include <qorvconf-backup/service/region.h>
#include <qorvconf-backup/service/s2s.h>
#include <qorvconf-backup/service/scheduler.h>
#include <qorvconf-backup/service/security.h>
#include <qorvconf-backup/service/service_discovery.h>
#include <qorvconf-backup/service/share.h>
#include <qorvconf-backup/service/smartblock.h>
#include <qorvconf-backup/service/snmp.h>
#include <qorvconf-backup/service/static_route.h>
#include <qorvconf-backup/service/tc.h>
#include <qorvconf-backup/service/terminal.h>
#include <qorvconf-backup/service/tls_profile.h>
#include <qorvconf-backup/service/update.h>
#include <qorvconf-backup/service/user.h>
#include <qorvconf-backup/service/volume.h>
#include <qorvconf-backup/service/w3_setting.h>
#include <qorvconf-backup/service/z9share.h>

#include "util/features.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {

using Routine = _tag_qorv_conf_exp_func_pair_;
using W3 = QORVW3ConfStore;

// clang-format off
const Routine grgConfbkpRoutine[] = {
    {"user", "confbackup:confbkp_user_app_privilege", "file_sharing", nullptr,
     QORVConfbkpUserExport, QORVConfbkpUserImport, nullptr, 0x12100012},
    {"group", "confbackup:confbkp_group_app_privilege", "file_sharing", "support_group",
     QORVConfbkpGroupExport, QORVConfbkpGroupImport, nullptr, 0x12100014},
    {"acl", nullptr, "file_sharing", nullptr,
     QORVConfbkpAclExport, nullptr, nullptr, 0},
    {"volume", nullptr, "file_sharing", nullptr,
     QORVConfbkpVolumeExport, nullptr, nullptr, 0},
    {"share", "tree:leaf_sharefolder", "file_sharing", nullptr,
     QORVConfbkpShareExport, nullptr, nullptr, 0x1210000c},
    {"app_privilege", "tree:leaf_appprivilege", "service", "support_app_privilege",
     QORVConfbkpAppPrivilegeExport, QORVConfbkpAppPrivilegeImport, nullptr, 0x12100128},
    {"volume_quota", "user:user_quota_capacity", "file_sharing", nullptr,
     QORVConfbkpQuotaExport, QORVConfbkpQuotaImport, nullptr, 0x12100129},
    {"app_bandwidth", "bandwidth:bandwidth_settings", "file_sharing", nullptr,
     QORVConfbkpBandwidthExport, QORVConfbkpBandwidthImport, nullptr, 0x1210012a},
    {"workgroup_domain_ldap", "confbackup:confbkp_domain_ldap", "file_sharing", nullptr,
     QORVConfbkpAdLdapExport, QORVConfbkpAdLdapImport, QORVConfbkpAdLdapList, 0x1210012b},
    {"workgroup", "network:wnds_group", "file_sharing", nullptr,
     QORVConfEmptyExport, QORVConfbkpWorkGroupImport, QORVConfbkpAdList, 0x12100118},
    {"homeservice", "confbackup:confbkp_home_service", "file_sharing", nullptr,
     QORVConfbkpHomeServiceExport, QORVConfbkpHomeServiceImport, QORVConfbkpHomeServiceList, 0x1210011e},
    {"passwdstrength", "passwd:passwd_strength_title", "file_sharing", nullptr,
     QORVConfbkpPasswdStrengthExport, QORVConfbkpPasswdStrengthImport, QORVConfbkpPasswdStrengthList, 0x1210011f},
    {"passwdexpiry", "passwd:pwd_expire", "file_sharing", nullptr,
     QORVConfbkpPasswdExpiryExport, QORVConfbkpPasswdExpiryImport, QORVConfbkpPasswdExpiryList, 0x12100130},
    {"cifs", "network:wnds_file_service", "file_sharing", nullptr,
     QORVConfbkpCIFSExport, QORVConfbkpCIFSImport, QORVConfbkpCIFSList, 0x1210011a},
    {"afp", "network:apple_subject", "file_sharing", nullptr,
     QORVConfbkpAFPExport, QORVConfbkpAFPImport, QORVConfbkpAFPList, 0x1210011b},
    {"nfs", "tree:leaf_nfs", "file_sharing", "supportNFS",
     QORVConfbkpNFSExport, QORVConfbkpNFSImport, QORVConfbkpNFSList, 0x1210011c},
    {"ftp", "tree:leaf_ftp", "file_sharing", nullptr,
     QORVConfbkpFTPExport, QORVConfbkpFTPImport, QORVConfbkpFTPList, 0x12100018},
    {"netbkp", "tree:leaf_rsync_service", "file_sharing", "netbkp,support_pendulo_server,support_img_backupd,support_s2s_server",
     QORVConfbkpNetBkpExport, QORVConfbkpNetBkpImport, QORVConfbkpNetBkpList, 0x1210011d},
    {"s2s", "s2s:s2s_app_title", "file_sharing", nullptr,
     QORVConfbkpS2SExport, QORVConfbkpS2SImport, nullptr, 0x12100046},
    {"file_svc_adv", "controlpanel:file_services_advance", "file_sharing", nullptr,
     QORVConfbkpServiceDiscoveryExport, QORVConfbkpServiceDiscoveryImport, QORVConfbkpServiceDiscoveryList, 0x12100019},
    {"snmp", "tree:leaf_snmp", "connectivity", nullptr,
     QORVConfbkpSNMPExport, QORVConfbkpSNMPImport, QORVConfbkpSNMPList, 0x12100125},
    {"scheduler", "confbackup:confbkp_task_scheduler", "service", "support_task_scheduler",
     QORVConfbkpSchedulerExport, QORVConfbkpSchedulerImport, nullptr, 0x12100126},
    {"notification", "tree:leaf_notification", "system", nullptr,
     QORVConfbkpNotificationExport, QORVConfbkpNotificationImport, QORVConfbkpNotificationList, 0x12100134},
    {"security", "tree:leaf_security", "connectivity", nullptr,
     QORVConfbkpHVNSecurityExport, QORVConfbkpHVNSecurityImport, QORVConfbkpSecurityList, 0x12100150},
    {"autoblock", "tree:leaf_autoblock", "connectivity", nullptr,
     QORVConfbkpAutoBlockExport, QORVConfbkpAutoBlockImport, QORVConfbkpAutoBlockList, 0x12100137},
    {"smartblock", "tree:leaf_smartblock", "connectivity", nullptr,
     QORVConfbkpSmartBlockExport, QORVConfbkpSmartBlockImport, QORVConfbkpSmartBlockList, 0x12100154},
    {"www_setting", "confbackup:leaf_hvn", "system", nullptr,
     QORVConfbkpW3SettingExport, QORVConfbkpW3SettingImport<W3::kWwwSetting>, QORVConfbkpW3SettingList<W3::kWwwSetting>, 0x12100140},
    {"https_compression", "confbackup:leaf_http_compression", "connectivity", nullptr,
     QORVConfbkpW3SettingDummyExport, QORVConfbkpW3SettingImport<W3::kHttpsCompression>, QORVConfbkpW3SettingList<W3::kHttpsCompression>, 0x12100140},
    {"connectivity", "confbackup:leaf_connectivity", "connectivity", nullptr,
     QORVConfbkpW3SettingDummyExport, QORVConfbkpW3SettingImport<W3::kConnectivity>, QORVConfbkpW3SettingList<W3::kConnectivity>, 0x12100140},
    {"external_access", "confbackup:leaf_public_access", "connectivity", nullptr,
     QORVConfbkpW3SettingDummyExport, QORVConfbkpW3SettingImport<W3::kExternalAccess>, QORVConfbkpW3SettingList<W3::kExternalAccess>, 0x12100140},
    {"reverse_proxy", "app_port_alias:title_reverse_proxy", "system", nullptr,
     QORVConfbkpReverseProxySettingExport, QORVConfbkpReverseProxySettingImport, QORVConfbkpReverseProxySettingList, 0x12100138},
    {"access_control_profile", "app_port_alias:title_access_control", "system", nullptr,
     QORVConfbkpACLSettingExport, QORVConfbkpACLSettingImport, QORVConfbkpACLSettingList, 0x12100139},
    {"region", "tree:leaf_region", "system", nullptr,
     QORVConfbkpRegionExport, QORVConfbkpRegionImport, QORVConfbkpRegionList, 0x1210014a},
    {"update", "tree:leaf_update", "system", nullptr,
     QORVConfbkpUpdateExport, QORVConfbkpUpdateImport, nullptr, 0x1210014b},
    {"z9share", "share:z9_share_folder", "file_sharing", nullptr,
     QORVConfbkpZ9ShareExport, QORVConfbkpZ9ShareImport, nullptr, 0x14500007},
    {"tls_profile", "tls_profile:title", "connectivity", nullptr,
     QORVConfbkpTLSProfileExport, QORVConfbkpTLSProfileImport, QORVConfbkpTLSProfileList, 0x1210014e},
    {"hvn_login_style", "hvnoption:login_style_label", "system", nullptr,
     QORVConfbkpHVNLoginStyleExport, QORVConfbkpHVNLoginStyleImport, QORVConfbkpLoginStyleList, 0x12100151},
    {"terminal", "tree:leaf_terminal", "connectivity", nullptr,
     QORVConfbkpTerminalExport, QORVConfbkpTerminalImport, QORVConfbkpTerminalList, 0x12100136},
    {"hopbridge", "tree:leaf_cloud_service", "connectivity", nullptr,
     QORVConfbkpHopbridgeExport, QORVConfbkpHopbridgeImport, QORVConfbkpHopbridgeList, 0x12100152},
    {"ddns", "tree:leaf_wanconfig", "connectivity", nullptr,
     QORVConfbkpDDNSExport, QORVConfbkpDDNSImport, QORVConfbkpDDNSList, 0x12100153},
    {"firewall", "tree:leaf_firewall", "connectivity", nullptr,
     QORVConfbkpFirewallExport, QORVConfbkpFirewallImport, QORVConfbkpFirewallList, 0x12100155},
    {"tc", "firewall:firewall_tc", "connectivity", nullptr,
     QORVConfbkpTCExport, QORVConfbkpTCImport, QORVConfbkpTCList, 0x12100156},
    {"dos", "tree:leaf_dos", "connectivity", nullptr,
     QORVConfbkpDosExport, QORVConfbkpDosImport, QORVConfbkpDosList, 0x12100157},
    {"network_interface", "network:interface", "connectivity", nullptr,
     QORVConfbkpNetworkInterfaceExport, QORVConfbkpNetworkInterfaceImport, QORVConfbkpNetworkInterfaceList, 0x12100158},
    {"static_route", "network:route_static", "connectivity", nullptr,
     QORVConfbkpStaticRouteExport, QORVConfbkpStaticRouteImport, QORVConfbkpStaticRouteList, 0x12100159},
    {"network_general", "common:general", "connectivity", nullptr,
     QORVConfbkpNetworkGeneralExport, QORVConfbkpNetworkGeneralImport, QORVConfbkpNetworkGeneralList, 0x1210015a},
    {"router_conf", "tree:leaf_routerconf", "connectivity", nullptr,
     QORVConfbkpPortForwardExport, QORVConfbkpPortForwardImport, QORVConfbkpPortForwardList, 0x1210015b},
};
// clang-format on

unsigned ConfbkpOPSize() {
    return std::size(grgConfbkpRoutine);
}

const Routine* ConfbkpOPGet(const char* name) {
    const auto* routine = std::ranges::find(grgConfbkpRoutine, std::string_view(orEmpty(name)), &Routine::name);
    return routine == std::end(grgConfbkpRoutine) ? nullptr : routine;
}

const Routine* ConfbkpOPGet(unsigned index) {
    return index < ConfbkpOPSize() ? &grgConfbkpRoutine[index] : nullptr;
}

bool ConfbkpOPSupport(const Routine* routine) {
    return routineSupport(routine).isFound();
}

bool ConfbkpOPSupport(const char* name) {
    return ConfbkpOPSupport(ConfbkpOPGet(name));
}

}  // namespace QORV::Backup

namespace confbkp {

Answer<> routineSupport(const QORV::Backup::_tag_qorv_conf_exp_func_pair_* routine) try {
    if (!routine || !routine->support) {
        return Answer<>::of(routine != nullptr);
    }
    bool isUnknown = false;
    for (const std::string& key : split(routine->support, ',')) {
        // An empty key is never set.
        const Answer<> answer = key.empty() ? Answer<>::absent() : isSupported(key.c_str());
        if (answer.isFound()) {
            return answer;
        }
        isUnknown = isUnknown || answer.isUnknown();
    }
    return isUnknown ? Answer<>::unknown() : Answer<>::absent();
} catch (...) {
    return failOnException(Answer<>::unknown());
}

}  // namespace confbkp
