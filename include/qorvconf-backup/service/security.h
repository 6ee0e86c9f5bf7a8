// The routine "security": the settings of the two security web APIs, carried as those APIs give them.
#pragma once

#include <qorvconf-backup/service_node.h>

extern "C" {

QORVCONF_API int QORVConfbkpHVNSecurityExport(_tag_qorv_confbkp* h);
/// Sends every stored answer back to its API, at the stored version, and fails if one is refused. Nothing is sent when
/// the backup lacks the row or names any other API.
QORVCONF_API int QORVConfbkpHVNSecurityImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

/// Appends no lines. kListAbsent also when the backup cannot be read.
QORVCONF_API ConfListResult QORVConfbkpSecurityList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
