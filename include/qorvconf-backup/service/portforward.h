// The routine "router_conf": the file of port-forwarding rules, kept as one text.
#pragma once

#include <string>

#include <qorvconf-backup/service_node.h>

/// These three work as their namesakes in ddns.h do.
QORVCONF_API bool QORVConfbkpPortForwardLoadFile(std::string path, std::string& out);
QORVCONF_API bool QORVConfbkpPortForwardWriteFile(std::string path, std::string& text);
QORVCONF_API bool QORVConfbkpPortForwardQuery(_tag_qorv_confbkp* h, const char* key, std::string& out);
/// True when the backup holds the rule file, whose text is then in rules.
QORVCONF_API bool QORVConfbkpSupportPortForward(_tag_qorv_confbkp* h, std::string& rules);

extern "C" {

/// A missing file is logged and left out. One that is there and cannot be read gives -1.
QORVCONF_API int QORVConfbkpPortForwardExport(_tag_qorv_confbkp* h);
/// Replaces the rules by the backup's, less those of the relay connection service, and keeps the replaced file as
/// "delete_rule.conf". A text without a readable rule changes nothing and gives 0. After -1 the old rules are in place.
QORVCONF_API int QORVConfbkpPortForwardImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpPortForwardList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
