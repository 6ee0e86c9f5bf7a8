// The routine "passwdexpiry": how old a password may be, and how users are warned of its expiry.
#pragma once

#include <qorvconf-backup/service_node.h>

namespace QORV::Backup {

QORVCONF_API int QORVConfbkpPasswdExpiryExport(_tag_qorv_confbkp* h);
/// A setting without a row gets the platform's default.
QORVCONF_API int QORVConfbkpPasswdExpiryImport(_tag_qorv_confbkp* h);
QORVCONF_API ConfListResult QORVConfbkpPasswdExpiryList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
