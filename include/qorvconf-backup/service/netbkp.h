// The routine "netbkp": the rsync service that other systems back up into.
#pragma once

#include <qorvconf-backup/port_range.h>
#include <qorvconf-backup/service_node.h>

struct ConfbkpNetBkpConf {
    int isEnableNetBkp;
    int rsyncSshdPort;
    int isRsyncMode;  ///< Always exported as 0.
    int isEnableS2S;  ///< Not restored: the pairing is on whenever the service is.
    char* pairId;     ///< NULL when the backup has no such row, as is the next.
    char* pairName;
    int isEnablePendulo;
    int isEnableBandwidthLimit;
    char bandwidthPlan[256];
};

extern "C" {

/// Fills the record from a backup; without its row the port is 22 and any other setting 0. The caller passes the
/// record to Destory, whatever the outcome.
QORVCONF_API int QORVConfbkpNetBkpQuery(_tag_qorv_confbkp* h, ConfbkpNetBkpConf* conf);
QORVCONF_API int QORVConfbkpNetBkpDestory(ConfbkpNetBkpConf* conf);
QORVCONF_API int QORVConfbkpNetBkpExport(_tag_qorv_confbkp* h);
/// Switching the service on makes the shared folder "NetBackup" when it is missing.
QORVCONF_API int QORVConfbkpNetBkpImport(_tag_qorv_confbkp* h);
/// Appends the SSH port when the backup has the service on.
QORVCONF_API int QORVConfbkpNetBkpPortGet(_tag_qorv_confbkp* h, ConfbkpPortRange** head);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpNetBkpList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
