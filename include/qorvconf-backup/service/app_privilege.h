// The routine "app_privilege": which user or group may use which application, and from which addresses.
#pragma once

#include <qorvconf-backup/api.h>

namespace QORV::Backup {

QORVCONF_API int QORVConfbkpAppPrivilegeExport(_tag_qorv_confbkp* h);

/// Replaces the rules of the local users and groups that were restored through this handle; with "group" also the
/// default rules, and with "workgroup_domain_ldap" those of domain and LDAP accounts. It reads every layout of the
/// formats 3 to 5, and opens to everyone the applications that needed no privilege when the backup was made.
///
/// An account that does not exist here is passed over. Rules that cannot be read from the backup stay as they are
/// here, and fail the call.
QORVCONF_API int QORVConfbkpAppPrivilegeImport(_tag_qorv_confbkp* h);
/// The same for the formats 1 and 2, which have privileges for local users only.
QORVCONF_API int QORVConfbkpAppPrivilegeImportV1V2(_tag_qorv_confbkp* h);

}  // namespace QORV::Backup
