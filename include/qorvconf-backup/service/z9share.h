// The routine "z9share": the hybrid cloud share, whose package writes and reads its own files in the backup.
#pragma once

#include <qorvconf-backup/api.h>

extern "C" {

/// A package that does not run is left out of the backup, which is no failure. The administrator is told when it
/// should be running and has shared folders.
QORVCONF_API int QORVConfbkpZ9ShareExport(_tag_qorv_confbkp* h);
/// Does nothing unless the package runs.
QORVCONF_API int QORVConfbkpZ9ShareImport(_tag_qorv_confbkp* h);
}
