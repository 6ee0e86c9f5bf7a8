// The routine "tls_profile": the TLS-profile store, kept as the folder "tls_profile" beside the database.
#pragma once

#include <string>

#include <qorvconf-backup/service_node.h>

namespace QORV::Backup {

/// The working folder must be named by its real path. An entry that the store lacks is logged and left out.
QORVCONF_API int QORVConfbkpTLSProfileExport(_tag_qorv_confbkp* h);
/// Has the platform's tool restore, render and reload the profiles, up to the first step that fails.
QORVCONF_API int QORVConfbkpTLSProfileImport(_tag_qorv_confbkp* h);
/// Present when the backup holds every entry of the store.
QORVCONF_API ConfListResult QORVConfbkpTLSProfileList(_tag_qorv_confbkp* h, ServiceNode& node);

/// The system's text for an errno value.
QORVCONF_API std::string GetErrorMsg(int errnum);

}  // namespace QORV::Backup
