// The routine "acl": the most entries that an access control list may have.
#pragma once

#include <qorvconf-backup/api.h>

namespace QORV::Backup {

QORVCONF_API int QORVConfbkpAclExport(_tag_qorv_confbkp* h);
/// A backup without the setting, or with 0, leaves the system's as it is.
QORVCONF_API int QORVConfbkpAclImport(_tag_qorv_confbkp* h);

}  // namespace QORV::Backup
