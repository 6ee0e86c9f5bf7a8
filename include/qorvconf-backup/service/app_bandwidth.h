// The routine "app_bandwidth": the bandwidth limits of local users and groups in the file services.
#pragma once

#include <qorvconf-backup/api.h>

extern "C" {

QORVCONF_API int QORVConfbkpBandwidthExport(_tag_qorv_confbkp* h);
/// Sets the limits of the accounts that were restored through this handle. One that fails does not stop the others;
/// one that is not on this system is passed over.
QORVCONF_API int QORVConfbkpBandwidthImport(_tag_qorv_confbkp* h);
}
