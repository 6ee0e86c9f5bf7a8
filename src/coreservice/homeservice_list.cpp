#include <qorv/system.h>

#include <qorvconf-backup/service/homeservice.h>

#include "util/features.h"
#include "util/log.h"

using namespace confbkp;

namespace QORV::Backup {

ConfListResult QORVConfbkpHomeServiceList(_tag_qorv_confbkp* h, ServiceNode& node) try {
    ConfbkpHomeServiceConf conf{};
    if (QORVConfbkpHomeServiceQuery(h, &conf) < 0) {
        LOG_ERROR("QORVConfbkpHomeServiceQuery() failed");
        return kListError;
    }
    node.appendOnOff("user:user_home_enable", conf.isEnableHomeService);
    node.appendInt("user:user_volume", conf.volumeID);
    if (isSupported("supportdomain")) {
        node.appendOnOff("domain:domain_user_home_enable", conf.isIncludeDomainUser);
    }
    if (isSupported("supportldap")) {
        node.appendOnOff("ldap:ldap_user_home_enable", conf.isIncludeLDAPUser);
    }
    node.appendOnOff("share:share_enable_recycle_bin", conf.isEnableRecycleBin);
    return kListPresent;
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
