// The routine "static_route": the static IPv4 and IPv6 routes.
#pragma once

#include <qorvconf-backup/service_node.h>

extern "C" {

QORVCONF_API int QORVConfbkpStaticRouteExport(_tag_qorv_confbkp* h);
/// Stores the routes and puts them into effect; a failure of the latter is only logged.
QORVCONF_API int QORVConfbkpStaticRouteImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

/// Present when the backup holds the settings and its network interfaces fit this system.
QORVCONF_API ConfListResult QORVConfbkpStaticRouteList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
