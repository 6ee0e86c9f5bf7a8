// The routine "update": the system-update settings, carried as their web API gives them.
#pragma once

#include <qorvconf-backup/api.h>

extern "C" {

QORVCONF_API int QORVConfbkpUpdateExport(_tag_qorv_confbkp* h);
/// A backup without the settings changes nothing and is a success.
QORVCONF_API int QORVConfbkpUpdateImport(_tag_qorv_confbkp* h);
}
