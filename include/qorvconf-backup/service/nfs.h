// The routine "nfs": the NFS service, its name mapping and its Kerberos keytab. The rules of each shared folder
// travel with that folder.
#pragma once

#include <qorv/nfs_service.h>

#include <qorvconf-backup/service_node.h>

struct ConfbkpNFSConf {
    int isEnableNFS;
    int v4Enable;
    int defUnixEnable;
    int readSize;  ///< In bytes, as is the next.
    int writeSize;
    int statdPort;
    int nlmPort;
    int customPortEnable;
    char principal[514];
    QORVNFSIDMap* idMap;  ///< Owned by the record.
};

extern "C" {

/// Fills a cleared record from a backup; a setting without a row is that of a new system. The caller passes the
/// record to Destory, whatever the outcome.
QORVCONF_API int QORVConfbkpNFSQuery(_tag_qorv_confbkp* h, ConfbkpNFSConf* conf);
QORVCONF_API int QORVConfbkpNFSDestory(ConfbkpNFSConf* conf);
QORVCONF_API int QORVConfbkpNFSExport(_tag_qorv_confbkp* h);
/// A backup without a keytab removes this system's. A keytab that cannot be restored is logged and is no failure.
QORVCONF_API int QORVConfbkpNFSImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpNFSList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
