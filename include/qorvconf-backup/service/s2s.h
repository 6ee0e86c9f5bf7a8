// The routine "s2s": the tasks that synchronise shared folders with another appliance.
#pragma once

#include <qorvconf-backup/api.h>

namespace QORV::Backup {

/// A system without the feature's files exports nothing, which is no failure.
QORVCONF_API int QORVConfbkpS2SExport(_tag_qorv_confbkp* h);
/// Adds the tasks that this system lacks, under new ids. No task that exists here is changed.
QORVCONF_API int QORVConfbkpS2SImport(_tag_qorv_confbkp* h);

}  // namespace QORV::Backup
