#include "pending.h"

// clang-format off
[[gnu::weak]] int QORVConfbkpUserExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpUserImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpGroupExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpGroupImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpShareExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpBandwidthExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpBandwidthImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpAdLdapExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpAdLdapImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfEmptyExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpWorkGroupImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpHomeServiceExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpHomeServiceImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpPasswdStrengthExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpPasswdStrengthImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpCIFSExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpCIFSImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpNFSExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpNFSImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpFTPExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpFTPImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpNetBkpExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpNetBkpImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpServiceDiscoveryExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpServiceDiscoveryImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpSNMPExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpSNMPImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpSchedulerExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpSchedulerImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpNotificationExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpNotificationImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpHVNSecurityExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpHVNSecurityImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpRegionExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpRegionImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpUpdateExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpUpdateImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpZ9ShareExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpZ9ShareImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpHVNLoginStyleExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpHVNLoginStyleImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpHopbridgeExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpHopbridgeImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpDDNSExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpDDNSImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpFirewallExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpFirewallImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpTCExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpTCImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpDosExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpDosImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpNetworkInterfaceExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpNetworkInterfaceImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpStaticRouteExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpStaticRouteImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpNetworkGeneralExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpNetworkGeneralImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpPortForwardExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpPortForwardImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVSysbkpUserImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVSysbkpGroupImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpFTPPortGet(_tag_qorv_confbkp*, ConfbkpPortRange**) { return 0; }
[[gnu::weak]] int QORVConfbkpNetBkpPortGet(_tag_qorv_confbkp*, ConfbkpPortRange**) { return 0; }
[[gnu::weak]] int QORVConfbkpSSHPortGet(_tag_qorv_confbkp*, ConfbkpPortRange**) { return 0; }

namespace QORV::Backup {
[[gnu::weak]] int QORVConfbkpAclExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpVolumeExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpAppPrivilegeExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpAppPrivilegeImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpQuotaExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpQuotaImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] ConfListResult QORVConfbkpAdLdapList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpAdList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpHomeServiceList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpPasswdStrengthList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] int QORVConfbkpPasswdExpiryExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpPasswdExpiryImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] ConfListResult QORVConfbkpPasswdExpiryList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpCIFSList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpNFSList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpFTPList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpNetBkpList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] int QORVConfbkpS2SExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpS2SImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] ConfListResult QORVConfbkpServiceDiscoveryList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpSNMPList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpNotificationList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpSecurityList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] int QORVConfbkpAutoBlockExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpAutoBlockImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] ConfListResult QORVConfbkpAutoBlockList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] int QORVConfbkpSmartBlockExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpSmartBlockImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] ConfListResult QORVConfbkpSmartBlockList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] int QORVConfbkpReverseProxySettingExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpReverseProxySettingImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] ConfListResult QORVConfbkpReverseProxySettingList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] int QORVConfbkpACLSettingExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpACLSettingImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] ConfListResult QORVConfbkpACLSettingList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpRegionList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] int QORVConfbkpTLSProfileExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpTLSProfileImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] ConfListResult QORVConfbkpTLSProfileList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpLoginStyleList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] int QORVConfbkpTerminalExport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpTerminalImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] ConfListResult QORVConfbkpTerminalList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpHopbridgeList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpDDNSList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpFirewallList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpTCList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpDosList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpNetworkInterfaceList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpStaticRouteList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpNetworkGeneralList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] ConfListResult QORVConfbkpPortForwardList(_tag_qorv_confbkp*, ServiceNode&) { return kListPresent; }
[[gnu::weak]] int QORVConfbkpAclImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVSysbkpUserQuotaImport(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpAppPrivilegeImportV1V2(_tag_qorv_confbkp*) { return 0; }
[[gnu::weak]] int QORVConfbkpShareImport(_tag_qorv_confbkp*, BRIKSZLIST*, bool, bool, std::list<std::string>&) { return 0; }
[[gnu::weak]] bool QORVConfbkpIsEnableDomain(_tag_qorv_confbkp*) { return false; }
[[gnu::weak]] bool QORVConfbkpNetworkInterfaceConfGet(_tag_qorv_confbkp*, Json::Value&) { return false; }
}  // namespace QORV::Backup
// clang-format on
