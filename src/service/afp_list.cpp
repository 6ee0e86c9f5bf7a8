#include <qorvconf-backup/service/afp.h>

#include "service/settings_record.h"

using namespace confbkp;

namespace QORV::Backup {

ConfListResult QORVConfbkpAFPList(_tag_qorv_confbkp* h, ServiceNode& node) try {
    ScopedRecord<ConfbkpAFPConf, QORVConfbkpAFPDestory> conf;
    if (QORVConfbkpAFPQuery(h, &conf) < 0) {
        LOG_ERROR("QORVConfbkpAFPQuery() failed");
        return kListError;
    }
    node.appendOnOff("network:apple_enable", conf.isEnableAFP);
    if (conf.isEnableAFP) {
        node.appendOnOff("service:service_afp_transfer_log", conf.isEnableXferLog);
        node.appendOnOff("common:apply_default_umask", conf.isEnableUmask);
        node.appendOnOff("network:apple_quick_disconnect", conf.isDisconnectQuick);
    }
    return kListPresent;
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
