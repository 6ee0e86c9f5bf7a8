// The routines "reverse_proxy" and "access_control_profile": two lists of the web server.
//
// An import merges the backup's list into the live one and removes nothing; an entry that both have is replaced only
// when the restore overwrites. An entry that the server refuses is logged and skipped, and a backup without the list
// changes nothing; neither is a failure. The list functions append no lines.
#pragma once

#include <qorvconf-backup/service_node.h>

namespace QORV::Backup {

QORVCONF_API int QORVConfbkpReverseProxySettingExport(_tag_qorv_confbkp* h);
/// Rules are matched by their "UUID".
QORVCONF_API int QORVConfbkpReverseProxySettingImport(_tag_qorv_confbkp* h);
QORVCONF_API ConfListResult QORVConfbkpReverseProxySettingList(_tag_qorv_confbkp* h, ServiceNode& node);

QORVCONF_API int QORVConfbkpACLSettingExport(_tag_qorv_confbkp* h);
/// Profiles are matched by their "name". Their "UUID" is always this system's.
QORVCONF_API int QORVConfbkpACLSettingImport(_tag_qorv_confbkp* h);
QORVCONF_API ConfListResult QORVConfbkpACLSettingList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
