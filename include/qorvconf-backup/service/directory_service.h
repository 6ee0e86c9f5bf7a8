// The routine "workgroup_domain_ldap", which joins domain.h and ldap.h, and what the option tree shows of both.
#pragma once

#include <qorvconf-backup/service_node.h>

extern "C" {

QORVCONF_API int QORVConfbkpAdLdapExport(_tag_qorv_confbkp* h);
/// The export of the routine "workgroup", whose rows are among those of the export above.
QORVCONF_API int QORVConfEmptyExport(_tag_qorv_confbkp* h);

/// Ends this appliance's part as a domain controller, leaves the directory that the backup does not name and enters
/// the one that it names. A failure to leave, join or bind raises its event, and the other directory's step still
/// runs; the call then fails at its end. A backup that claims both directories is refused before anything is changed;
/// one that cannot be read, and a controller that cannot be stopped, end the call.
QORVCONF_API int QORVConfbkpAdLdapImport(_tag_qorv_confbkp* h);

/// 1 when this routine is chosen and the backed-up appliance was a domain member, or was bound to LDAP; else 0.
QORVCONF_API int ConfBkpIsRstDomain(_tag_qorv_confbkp* h);
QORVCONF_API int ConfBkpIsRstLdap(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

/// The lines of the next two, as far as they can be read. Always kListPresent.
QORVCONF_API ConfListResult QORVConfbkpAdLdapList(_tag_qorv_confbkp* h, ServiceNode& node);
QORVCONF_API ConfListResult QORVConfbkpAdList(_tag_qorv_confbkp* h, ServiceNode& node);
QORVCONF_API ConfListResult QORVConfbkpLdapList(_tag_qorv_confbkp* h, ServiceNode& node);

/// True for the backup of a domain member.
QORVCONF_API bool QORVConfbkpIsEnableDomain(_tag_qorv_confbkp* h);

}  // namespace QORV::Backup
