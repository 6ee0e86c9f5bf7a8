#include <qorvconf-backup/service/netbkp.h>

#include "settings/settings_record.h"

using namespace confbkp;

namespace QORV::Backup {

namespace {

void appendLines(ServiceNode& node, const ConfbkpNetBkpConf& conf) {
    node.appendOnOff("service:service_rsync_enable", conf.isEnableNetBkp);
    node.appendInt("service:rsync_sshd_port", conf.rsyncSshdPort);
    node.appendStr("s2s:s2s_wiz_lbl_svr_pair", conf.pairName);
}

}  // namespace

ConfListResult QORVConfbkpNetBkpList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return listRecord<ScopedRecord<ConfbkpNetBkpConf, QORVConfbkpNetBkpDestory>>(
        h, node, QORVConfbkpNetBkpQuery, "QORVConfbkpNetBkpQuery() failed", appendLines);
}

}  // namespace QORV::Backup
