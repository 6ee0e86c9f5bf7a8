// The routine "dos": DoS protection.
#pragma once

#include <qorvconf-backup/service_node.h>

extern "C" {

QORVCONF_API int QORVConfbkpDosExport(_tag_qorv_confbkp* h);
/// Applies the settings and restarts the security rules.
QORVCONF_API int QORVConfbkpDosImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

/// Present when the backup holds the settings and its network interfaces fit this system.
QORVCONF_API ConfListResult QORVConfbkpDosList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
