// The routine "snmp": the SNMP agent.
//
// The agent always lets the appliance itself read. The community for that is the system setting
// "snmp_local_community", by default "plek"; it is no part of a backup.
#pragma once

#include <qorvconf-backup/service_node.h>

/// A text that the backup lacks is NULL.
struct ConfbkpSNMPConf {
    int isEnableSNMP;
    char* v1v2cRocommunity;
    char* v3Account;
    char* v3AuthType;
    char* v3Password;
    char* v3PrivacyType;
    char* v3PrivacyKey;
    char* sysName;
    char* location;
    char* contact;
};

extern "C" {

/// Fills the record from a backup. The caller passes the record to Destory, whatever the outcome.
QORVCONF_API int QORVConfbkpSNMPQuery(_tag_qorv_confbkp* h, ConfbkpSNMPConf* conf);
QORVCONF_API int QORVConfbkpSNMPDestory(ConfbkpSNMPConf* conf);
QORVCONF_API int QORVConfbkpSNMPExport(_tag_qorv_confbkp* h);
/// Rewrites the agent's configuration, which takes effect when the agent next starts. A value that would not keep to
/// its own word or line in that file is refused before anything changes.
QORVCONF_API int QORVConfbkpSNMPImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpSNMPList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
