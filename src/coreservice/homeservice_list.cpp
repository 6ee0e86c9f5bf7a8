#include <qorv/system.h>

#include <qorvconf-backup/service/homeservice.h>

#include "settings/settings_record.h"
#include "util/features.h"

using namespace confbkp;

namespace QORV::Backup {

namespace {

void appendLines(ServiceNode& node, const ConfbkpHomeServiceConf& conf) {
    node.appendOnOff("user:user_home_enable", conf.isEnableHomeService);
    node.appendInt("user:user_volume", conf.volumeID);
    if (!isSupported("supportdomain").isAbsent()) {
        node.appendOnOff("domain:domain_user_home_enable", conf.isIncludeDomainUser);
    }
    if (!isSupported("supportldap").isAbsent()) {
        node.appendOnOff("ldap:ldap_user_home_enable", conf.isIncludeLDAPUser);
    }
    node.appendOnOff("share:share_enable_recycle_bin", conf.isEnableRecycleBin);
}

}  // namespace

ConfListResult QORVConfbkpHomeServiceList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return listRecord<ConfbkpHomeServiceConf>(h, node, QORVConfbkpHomeServiceQuery,
                                              "QORVConfbkpHomeServiceQuery() failed", appendLines);
}

}  // namespace QORV::Backup
