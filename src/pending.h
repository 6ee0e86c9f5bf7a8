// What the engine calls of modules that are not built yet. Each does nothing until its module defines it.
#pragma once

#include <list>
#include <string>

#include <qorv/strings.h>

#include <qorvconf-backup/port_range.h>
#include <qorvconf-backup/service_node.h>

extern "C" {
QORVCONF_API int QORVConfbkpUserExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpUserImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpGroupExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpGroupImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpShareExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpBandwidthExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpBandwidthImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpAdLdapExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpAdLdapImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfEmptyExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpWorkGroupImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpHomeServiceExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpHomeServiceImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpPasswdStrengthExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpPasswdStrengthImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpCIFSExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpCIFSImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpNFSExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpNFSImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpFTPExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpFTPImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpNetBkpExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpNetBkpImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpServiceDiscoveryExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpServiceDiscoveryImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpSNMPExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpSNMPImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpSchedulerExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpSchedulerImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpNotificationExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpNotificationImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpHVNSecurityExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpHVNSecurityImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpRegionExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpRegionImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpUpdateExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpUpdateImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpZ9ShareExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpZ9ShareImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpHVNLoginStyleExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpHVNLoginStyleImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpHopbridgeExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpHopbridgeImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpDDNSExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpDDNSImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpFirewallExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpFirewallImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpTCExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpTCImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpDosExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpDosImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpNetworkInterfaceExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpNetworkInterfaceImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpStaticRouteExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpStaticRouteImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpNetworkGeneralExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpNetworkGeneralImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpPortForwardExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpPortForwardImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVSysbkpUserImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVSysbkpGroupImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpFTPPortGet(_tag_qorv_confbkp*, ConfbkpPortRange**);
QORVCONF_API int QORVConfbkpNetBkpPortGet(_tag_qorv_confbkp*, ConfbkpPortRange**);
QORVCONF_API int QORVConfbkpSSHPortGet(_tag_qorv_confbkp*, ConfbkpPortRange**);
}

namespace QORV::Backup {
QORVCONF_API int QORVConfbkpAclExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpVolumeExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpAppPrivilegeExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpAppPrivilegeImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpQuotaExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpQuotaImport(_tag_qorv_confbkp*);
QORVCONF_API ConfListResult QORVConfbkpAdLdapList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpAdList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpHomeServiceList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpPasswdStrengthList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API int QORVConfbkpPasswdExpiryExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpPasswdExpiryImport(_tag_qorv_confbkp*);
QORVCONF_API ConfListResult QORVConfbkpPasswdExpiryList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpCIFSList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpNFSList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpFTPList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpNetBkpList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API int QORVConfbkpS2SExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpS2SImport(_tag_qorv_confbkp*);
QORVCONF_API ConfListResult QORVConfbkpServiceDiscoveryList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpSNMPList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpNotificationList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpSecurityList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API int QORVConfbkpAutoBlockExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpAutoBlockImport(_tag_qorv_confbkp*);
QORVCONF_API ConfListResult QORVConfbkpAutoBlockList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API int QORVConfbkpSmartBlockExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpSmartBlockImport(_tag_qorv_confbkp*);
QORVCONF_API ConfListResult QORVConfbkpSmartBlockList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API int QORVConfbkpReverseProxySettingExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpReverseProxySettingImport(_tag_qorv_confbkp*);
QORVCONF_API ConfListResult QORVConfbkpReverseProxySettingList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API int QORVConfbkpACLSettingExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpACLSettingImport(_tag_qorv_confbkp*);
QORVCONF_API ConfListResult QORVConfbkpACLSettingList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpRegionList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API int QORVConfbkpTLSProfileExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpTLSProfileImport(_tag_qorv_confbkp*);
QORVCONF_API ConfListResult QORVConfbkpTLSProfileList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpLoginStyleList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API int QORVConfbkpTerminalExport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpTerminalImport(_tag_qorv_confbkp*);
QORVCONF_API ConfListResult QORVConfbkpTerminalList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpHopbridgeList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpDDNSList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpFirewallList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpTCList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpDosList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpNetworkInterfaceList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpStaticRouteList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpNetworkGeneralList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API ConfListResult QORVConfbkpPortForwardList(_tag_qorv_confbkp*, ServiceNode&);
QORVCONF_API int QORVConfbkpAclImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVSysbkpUserQuotaImport(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpAppPrivilegeImportV1V2(_tag_qorv_confbkp*);
QORVCONF_API int QORVConfbkpShareImport(_tag_qorv_confbkp*, BRIKSZLIST*, bool, bool, std::list<std::string>&);
QORVCONF_API bool QORVConfbkpIsEnableDomain(_tag_qorv_confbkp*);
QORVCONF_API bool QORVConfbkpNetworkInterfaceConfGet(_tag_qorv_confbkp*, Json::Value&);
}  // namespace QORV::Backup
