// The routine "afp": the Apple file service.
#pragma once

#include <qorvconf-backup/service_node.h>

struct ConfbkpAFPConf {
    int isEnableAFP;
    int isEnableXferLog;
    char* timeMachineShare;  ///< Only older backups have it; NULL otherwise.
    int isEnableBonjour;     ///< Only older backups have it.
    int isEnableUmask;
    int isDisconnectQuick;
};

extern "C" {

/// Fills the record from a backup; a setting without a row is 0. The caller passes the record to Destory, whatever
/// the outcome.
QORVCONF_API int QORVConfbkpAFPQuery(_tag_qorv_confbkp* h, ConfbkpAFPConf* conf);
QORVCONF_API int QORVConfbkpAFPDestory(ConfbkpAFPConf* conf);
QORVCONF_API int QORVConfbkpAFPExport(_tag_qorv_confbkp* h);
/// The settings take effect when the system's services next start.
QORVCONF_API int QORVConfbkpAFPImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpAFPList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
