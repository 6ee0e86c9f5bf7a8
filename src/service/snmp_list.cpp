#include "service/snmp.h"
#include "settings/settings_record.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

void listUser(const ConfbkpSNMPConf& conf, ServiceNode& node) {
    node.appendOnOff("snmp:snmp_desc_v3", conf.v3Account != nullptr);
    if (!conf.v3Account) {
        return;
    }
    node.appendStr("common:username", conf.v3Account);
    node.appendStr("snmp:snmp_protocol", authTypeOf(conf));
    if (conf.v3PrivacyType && *conf.v3PrivacyType) {
        node.appendStr("snmp:snmp_privacy_protocol", conf.v3PrivacyType);
    }
}

void appendLines(ServiceNode& node, const ConfbkpSNMPConf& conf) {
    node.appendOnOff("snmp:snmp_enable", conf.isEnableSNMP);
    if (conf.isEnableSNMP) {
        node.appendOnOff("snmp:snmp_desc_v1_v2c", conf.v1v2cRocommunity != nullptr);
        listUser(conf, node);
        node.appendStr("snmp:snmp_sysName", conf.sysName);
        node.appendStr("snmp:snmp_sysLocation", conf.location);
        node.appendStr("snmp:snmp_sysContact", conf.contact);
    }
}

}  // namespace

ConfListResult QORVConfbkpSNMPList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return listRecord<ScopedRecord<ConfbkpSNMPConf, QORVConfbkpSNMPDestory>>(
        h, node, QORVConfbkpSNMPQuery, "QORVConfbkpSNMPQuery() failed", appendLines);
}

}  // namespace QORV::Backup
