#include "service/service_discovery.h"
#include "settings/settings_record.h"
#include "util/features.h"

using namespace confbkp;

namespace QORV::Backup {

namespace {

void appendLines(ServiceNode& node, const ConfbkpServiceDiscoveryConf& conf) {
    node.appendOnOff("service:enable_ssdp", conf.isEnableSSDP);
    node.appendOnOff("service:enable_avahi", conf.isEnableAvahi);
    if (conf.isEnableAvahi) {
        node.appendOnOff("network:bonjourPrinter_enable", conf.isEnableBonjourPrinter);
        node.appendOnOff("service:afp_time_machine_enable", conf.timeMachine.flags & kTimeMachineOverAfp);
        node.appendOnOff("service:smb_time_machine_enable", conf.timeMachine.flags & kTimeMachineOverSmb);
    }
    if (!supportsReflinkCopy().isAbsent()) {
        node.appendOnOff("share:share_reflink_copy", conf.isEnableReflinkCopy);
    }
}

}  // namespace

// An older backup keeps some of these settings among its AFP rows.
ConfListResult QORVConfbkpServiceDiscoveryList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return listRecord<ScopedRecord<ConfbkpServiceDiscoveryConf, QORVConfbkpServiceDiscoveryDestory>>(
        h, node, QORVConfbkpServiceDiscoveryQuery, "QORVConfbkpServiceDiscoveryQuery() failed",
        [h](ServiceNode& lines, ConfbkpServiceDiscoveryConf& conf) {
            return listRecord<ScopedRecord<ConfbkpAFPConf, QORVConfbkpAFPDestory>>(
                h, lines, QORVConfbkpAFPQuery, "QORVConfbkpAFPQuery() failed",
                [&conf](ServiceNode& same, const ConfbkpAFPConf& afp) {
                    if (!foldInLegacyAfp(afp, conf)) {
                        return kListError;
                    }
                    appendLines(same, conf);
                    return kListPresent;
                });
        });
}

}  // namespace QORV::Backup
