// The routine "firewall": the firewall's settings and rules.
#pragma once

#include <qorvconf-backup/service_node.h>

extern "C" {

QORVCONF_API int QORVConfbkpFirewallExport(_tag_qorv_confbkp* h);
/// Leaves the firewall off, whatever the backup says: its rules could lock the administrator out of this system.
QORVCONF_API int QORVConfbkpFirewallImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

/// Present when the backup holds the settings and its network interfaces fit this system.
QORVCONF_API ConfListResult QORVConfbkpFirewallList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
