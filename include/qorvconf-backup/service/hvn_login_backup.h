// The routine "hvn_login_style": the texts, colours, background and logo of the login page.
#pragma once

#include <qorvconf-backup/service_node.h>

extern "C" {

/// An image that is missing, or has more than 8,000,000 bytes, is logged and stored as not customised. Any other that
/// cannot be copied fails the export.
QORVCONF_API int QORVConfbkpHVNLoginStyleExport(_tag_qorv_confbkp* h);
/// Restores the images and then makes the login settings equal to the backup's. When an image fails, the settings stay
/// as they were. A single setting that cannot be written is logged; that is no failure.
QORVCONF_API int QORVConfbkpHVNLoginStyleImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

/// Appends no lines. kListAbsent also when the backup cannot be read.
QORVCONF_API ConfListResult QORVConfbkpLoginStyleList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
