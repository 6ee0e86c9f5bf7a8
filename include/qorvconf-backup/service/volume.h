// The routine "volume": the list of mounted volumes, by which the quota restore pairs them with those of its system.
#pragma once

#include <qorvconf-backup/api.h>

namespace QORV::Backup {

QORVCONF_API int QORVConfbkpVolumeExport(_tag_qorv_confbkp* h);

}  // namespace QORV::Backup
