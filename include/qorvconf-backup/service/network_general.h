// The routine "network_general": the general network settings and the proxy.
#pragma once

#include <qorvconf-backup/service_node.h>

extern "C" {

QORVCONF_API int QORVConfbkpNetworkGeneralExport(_tag_qorv_confbkp* h);
/// The gateways stay as they are, and so do the name servers unless the backup has them set by hand.
QORVCONF_API int QORVConfbkpNetworkGeneralImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

/// Present when the backup holds the settings.
QORVCONF_API ConfListResult QORVConfbkpNetworkGeneralList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
