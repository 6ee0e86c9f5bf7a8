// The routine "region": time zone, time synchronisation, languages, code page, and the format of dates and times.
#pragma once

#include <qorvconf-backup/service_node.h>

extern "C" {

/// A setting that cannot be read is logged and left out; that is no failure.
QORVCONF_API int QORVConfbkpRegionExport(_tag_qorv_confbkp* h);
/// A setting that cannot be restored is logged and skipped; that is no failure.
QORVCONF_API int QORVConfbkpRegionImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

/// Appends no lines. kListAbsent also when the backup cannot be read.
QORVCONF_API ConfListResult QORVConfbkpRegionList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
