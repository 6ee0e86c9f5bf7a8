#include "service/service_discovery.h"
#include "service/settings_record.h"
#include "util/features.h"

using namespace confbkp;

namespace QORV::Backup {

ConfListResult QORVConfbkpServiceDiscoveryList(_tag_qorv_confbkp* h, ServiceNode& node) try {
    ScopedRecord<ConfbkpServiceDiscoveryConf, QORVConfbkpServiceDiscoveryDestory> conf;
    if (QORVConfbkpServiceDiscoveryQuery(h, &conf) < 0) {
        LOG_ERROR("QORVConfbkpServiceDiscoveryQuery() failed");
        return kListError;
    }
    ScopedRecord<ConfbkpAFPConf, QORVConfbkpAFPDestory> afp;
    if (QORVConfbkpAFPQuery(h, &afp) < 0) {
        LOG_ERROR("QORVConfbkpAFPQuery() failed");
        return kListError;
    }
    if (!foldInLegacyAfp(afp, conf)) {
        return kListError;
    }
    node.appendOnOff("service:enable_ssdp", conf.isEnableSSDP);
    node.appendOnOff("service:enable_avahi", conf.isEnableAvahi);
    if (conf.isEnableAvahi) {
        node.appendOnOff("network:bonjourPrinter_enable", conf.isEnableBonjourPrinter);
        node.appendOnOff("service:afp_time_machine_enable", conf.timeMachine.flags & kTimeMachineOverAfp);
        node.appendOnOff("service:smb_time_machine_enable", conf.timeMachine.flags & kTimeMachineOverSmb);
    }
    if (supportsReflinkCopy()) {
        node.appendOnOff("share:share_reflink_copy", conf.isEnableReflinkCopy);
    }
    return kListPresent;
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
