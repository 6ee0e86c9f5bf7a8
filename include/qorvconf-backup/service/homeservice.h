// The routine "homeservice": who gets a home folder, and on which volume.
#pragma once

#include <qorvconf-backup/service_node.h>

struct ConfbkpHomeServiceConf {
    int isEnableHomeService;
    int isIncludeDomainUser;
    int isIncludeLDAPUser;
    int volumeID;  ///< 0 when there was no shared folder "homes".
    int isEnableRecycleBin;
    char volumePath[4096];  ///< The path of that folder.
};

extern "C" {

/// Fills the record, which owns nothing; a setting without a row is 0.
QORVCONF_API int QORVConfbkpHomeServiceQuery(_tag_qorv_confbkp* h, ConfbkpHomeServiceConf* conf);
QORVCONF_API int QORVConfbkpHomeServiceExport(_tag_qorv_confbkp* h);
/// Homes that exist here stay where they are. New ones go to the backup's volume, or to the first if that is missing.
QORVCONF_API int QORVConfbkpHomeServiceImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpHomeServiceList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
