// The routine "cifs": the Windows file service.
#pragma once

#include <qorv/smb.h>

#include <qorvconf-backup/service_node.h>

struct ConfbkpCIFSConf {
    char maxProtocol[32];  ///< "NT1", "SMB2", "SMB2_10" or "SMB3"; empty when the backup names none, as is the next.
    char minProtocol[32];
    int isEnableWinFileService;
    char* winsServer;  ///< NULL when the backup has no such row.
    int isEnableLocalMasterBrowser;
    int isEnableTransferLog;
    QORVSMBAdvConf advConf;
};

extern "C" {

/// Fills a cleared record from a backup; a setting without a row is 0. The caller passes the record to Destory,
/// whatever the outcome.
QORVCONF_API int QORVConfbkpCIFSQuery(_tag_qorv_confbkp* h, ConfbkpCIFSConf* conf);
QORVCONF_API int QORVConfbkpCIFSDestory(ConfbkpCIFSConf* conf);
QORVCONF_API int QORVConfbkpCIFSExport(_tag_qorv_confbkp* h);
/// A setting that cannot be written makes the result -1, after all the others were restored. Switching the local
/// master browser on also opens the account "guest": it loses its password and its expiry day.
QORVCONF_API int QORVConfbkpCIFSImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpCIFSList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
