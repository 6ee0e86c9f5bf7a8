// The DHCP server's folder "/etc/dhcpd", without its leases. It stands outside the routine table and writes no rows.
// Any result but 0 is a failure.
#pragma once

#include <qorvconf-backup/api.h>

extern "C" {

QORVCONF_API int QORVConfbkpDhcpServerExport(_tag_qorv_confbkp* h);
/// Lays the backup's files over the live ones and restarts the server; a restart that fails is only logged. A backup
/// without the folder changes nothing.
QORVCONF_API int QORVConfbkpDhcpServerImport(_tag_qorv_confbkp* h);
}
