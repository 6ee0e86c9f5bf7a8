#include <qorvconf-backup/service/netbkp.h>

#include "service/settings_record.h"

using namespace confbkp;

namespace QORV::Backup {

ConfListResult QORVConfbkpNetBkpList(_tag_qorv_confbkp* h, ServiceNode& node) try {
    ScopedRecord<ConfbkpNetBkpConf, QORVConfbkpNetBkpDestory> conf;
    if (QORVConfbkpNetBkpQuery(h, &conf) < 0) {
        LOG_ERROR("QORVConfbkpNetBkpQuery() failed");
        return kListError;
    }
    node.appendOnOff("service:service_rsync_enable", conf.isEnableNetBkp);
    node.appendInt("service:rsync_sshd_port", conf.rsyncSshdPort);
    node.appendStr("s2s:s2s_wiz_lbl_svr_pair", conf.pairName);
    return kListPresent;
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
