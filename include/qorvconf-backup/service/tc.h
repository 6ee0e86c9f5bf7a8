// The routine "tc": traffic control.
#pragma once

#include <qorvconf-backup/service_node.h>

extern "C" {

QORVCONF_API int QORVConfbkpTCExport(_tag_qorv_confbkp* h);
/// Stops traffic control, applies the settings and starts it again. When they cannot be applied, it stays stopped.
QORVCONF_API int QORVConfbkpTCImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

/// Present when the backup holds the settings and its network interfaces fit this system.
QORVCONF_API ConfListResult QORVConfbkpTCList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
