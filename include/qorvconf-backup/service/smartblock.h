// The routine "smartblock": locking out untrusted and trusted clients after repeated failed logins.
#pragma once

#include <qorvconf-backup/service_node.h>

namespace QORV::Backup {

QORVCONF_API int QORVConfbkpSmartBlockExport(_tag_qorv_confbkp* h);
/// A setting that the backup lacks stays as it is. Settings in another version of their layout are refused.
QORVCONF_API int QORVConfbkpSmartBlockImport(_tag_qorv_confbkp* h);
QORVCONF_API ConfListResult QORVConfbkpSmartBlockList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
