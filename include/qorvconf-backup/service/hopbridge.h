// The routine "hopbridge": the three JSON files of the relay connection service.
#pragma once

#include <string>

#include <qorvconf-backup/service_node.h>

/// False when the file is missing or is not JSON.
QORVCONF_API bool QORVConfbkpHopbridgeLoadJSON(std::string path, Json::Value& out);
/// The parsed value of a key of the backup; of several rows, the last. False when there is none or it cannot be read.
QORVCONF_API bool QORVConfbkpHopbridgeQuery(_tag_qorv_confbkp* h, const char* key, Json::Value& out);
/// True when the backup holds one of the three files.
QORVCONF_API bool QORVConfbkpHopbridgeIsSupported(_tag_qorv_confbkp* h);

extern "C" {

/// A file that is missing or is not JSON is left out. One that is there and cannot be read gives -1.
QORVCONF_API int QORVConfbkpHopbridgeExport(_tag_qorv_confbkp* h);
/// Writes the files that the backup holds. The service is switched off unless it is on under the same alias here and
/// in the backup. -1, after all steps, when a file could not be restored.
QORVCONF_API int QORVConfbkpHopbridgeImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpHopbridgeList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
