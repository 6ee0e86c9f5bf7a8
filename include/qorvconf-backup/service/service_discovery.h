// The routine "file_svc_adv": how the file services are announced on the network, and reflink copy.
#pragma once

#include <qorv/discovery.h>

#include <qorvconf-backup/service_node.h>

struct ConfbkpServiceDiscoveryConf {
    int isEnableSSDP;
    int isEnableAvahi;
    int isEnableBonjourPrinter;
    QORVSDTimeMachine timeMachine;
    int isEnableReflinkCopy;
    int isEnableWSTransfer;
};

extern "C" {

/// Fills a cleared record with this system's settings, and then with the backup's: a setting without a row stays
/// this system's, and the backup's Time Machine shares join those here. The caller passes the record to Destory,
/// whatever the outcome.
QORVCONF_API int QORVConfbkpServiceDiscoveryQuery(_tag_qorv_confbkp* h, ConfbkpServiceDiscoveryConf* conf);
QORVCONF_API int QORVConfbkpServiceDiscoveryDestory(ConfbkpServiceDiscoveryConf* conf);
QORVCONF_API int QORVConfbkpServiceDiscoveryExport(_tag_qorv_confbkp* h);
/// Also restores the Time Machine share and the Bonjour flag that older backups keep among the AFP rows.
QORVCONF_API int QORVConfbkpServiceDiscoveryImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpServiceDiscoveryList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
