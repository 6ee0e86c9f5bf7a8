// The routine "terminal": Telnet, and SSH with its port and algorithms.
#pragma once

#include <qorvconf-backup/port_range.h>
#include <qorvconf-backup/service_node.h>

/// Appends the SSH port to the list, when the backup has SSH on.
extern "C" QORVCONF_API int QORVConfbkpSSHPortGet(_tag_qorv_confbkp* h, ConfbkpPortRange** head);

namespace QORV::Backup {

QORVCONF_API int QORVConfbkpTerminalExport(_tag_qorv_confbkp* h);
/// A backup without the settings changes nothing. Port and algorithms are restored only when it has SSH on.
QORVCONF_API int QORVConfbkpTerminalImport(_tag_qorv_confbkp* h);
QORVCONF_API ConfListResult QORVConfbkpTerminalList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
