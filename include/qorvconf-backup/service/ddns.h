// The routine "ddns": the DDNS client's two configuration files, each kept as one text.
#pragma once

#include <string>

#include <qorvconf-backup/service_node.h>

/// After a failure out is as it was.
QORVCONF_API bool QORVConfbkpDDNSReadFile(std::string path, std::string& out);
/// Replaces the file whole or not at all.
QORVCONF_API bool QORVConfbkpDDNSWriteFile(std::string path, std::string text);
/// The value of a key of the backup; of several rows, the last. False when there is none or it cannot be read.
QORVCONF_API bool QORVConfbkpDDNSQuery(_tag_qorv_confbkp* h, const char* key, std::string& out);
/// True when the backup holds one of the two files.
QORVCONF_API bool QORVConfbkpDDNSIsSupported(_tag_qorv_confbkp* h);
/// True when this system is logged in to an online account.
QORVCONF_API bool QORVConfbkpDDNSIsLoginZelm();

extern "C" {

/// A missing file is logged and left out. One that is there and cannot be read gives -1.
QORVCONF_API int QORVConfbkpDDNSExport(_tag_qorv_confbkp* h);
/// Writes the files that the backup holds and enables the daemons that they ask for. Without an online account, the
/// records of the maker's own provider are switched off. -1, after all steps, when a file could not be restored.
QORVCONF_API int QORVConfbkpDDNSImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpDDNSList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
