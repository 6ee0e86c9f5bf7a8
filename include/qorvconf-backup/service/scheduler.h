// The routine "scheduler": the scheduled tasks of the built-in applications. Users' own tasks are not carried.
#pragma once

#include <qorvconf-backup/api.h>

extern "C" {

/// A task that cannot be read is logged and left out; that is no failure.
QORVCONF_API int QORVConfbkpSchedulerExport(_tag_qorv_confbkp* h);
/// Adds or replaces tasks and removes none. A task that the scheduler refuses is logged and skipped; that is no
/// failure.
QORVCONF_API int QORVConfbkpSchedulerImport(_tag_qorv_confbkp* h);
}
