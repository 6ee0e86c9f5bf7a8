/*
 * Lists a backup's AFP settings as on/off lines: listRecord reads the record with the query that
 * the import uses, and appendLines adds its lines to the node.
 */
#include <qorvconf-backup/service/afp.h>

#include "settings/settings_record.h"

using namespace confbkp;

namespace QORV::Backup {

namespace {

void appendLines(ServiceNode& node, const ConfbkpAFPConf& conf) {
    node.appendOnOff("network:apple_enable", conf.isEnableAFP);
    // With the service off, the list has only the line above, whatever the other fields hold.
    if (conf.isEnableAFP) {
        node.appendOnOff("service:service_afp_transfer_log", conf.isEnableXferLog);
        node.appendOnOff("common:apply_default_umask", conf.isEnableUmask);
        node.appendOnOff("network:apple_quick_disconnect", conf.isDisconnectQuick);
    }
}

}  // namespace

ConfListResult QORVConfbkpAFPList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return listRecord<ScopedRecord<ConfbkpAFPConf, QORVConfbkpAFPDestory>>(h, node, QORVConfbkpAFPQuery,
                                                                           "QORVConfbkpAFPQuery() failed", appendLines);
}

}  // namespace QORV::Backup
