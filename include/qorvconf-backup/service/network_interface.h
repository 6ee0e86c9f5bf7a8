// The routine "network_interface": the settings of the network interfaces.
#pragma once

#include <qorvconf-backup/service_node.h>

extern "C" {

QORVCONF_API int QORVConfbkpNetworkInterfaceExport(_tag_qorv_confbkp* h);
/// Stops the network, applies the settings and starts it again, also when they were refused. That takes ten seconds.
/// If the backup's firewall was on, the administrator is first told that a restore leaves it off.
QORVCONF_API int QORVConfbkpNetworkInterfaceImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

/// Present when the backup holds settings that fit this system's interfaces.
QORVCONF_API ConfListResult QORVConfbkpNetworkInterfaceList(_tag_qorv_confbkp* h, ServiceNode& node);

/// Where the backup's settings would send the user's browser. After a failure out is as it was.
QORVCONF_API bool QORVConfbkpNetworkInterfaceConfGet(_tag_qorv_confbkp* h, Json::Value& out);

}  // namespace QORV::Backup
