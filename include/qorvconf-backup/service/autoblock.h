// The routine "autoblock": blocking an address after repeated failed logins.
#pragma once

#include <qorvconf-backup/service_node.h>

namespace QORV::Backup {

QORVCONF_API int QORVConfbkpAutoBlockExport(_tag_qorv_confbkp* h);
/// A backup without the settings changes nothing; a single one that it lacks becomes 0.
QORVCONF_API int QORVConfbkpAutoBlockImport(_tag_qorv_confbkp* h);
QORVCONF_API ConfListResult QORVConfbkpAutoBlockList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
