#include <qorvconf-backup/service/notification.h>

#include "settings/settings_record.h"

using namespace confbkp;

namespace QORV::Backup {

namespace {

void appendLines(ServiceNode& node, const ConfbkpNotificationConf& conf) {
    node.appendOnOff("notification:mail_notification_enable", conf.smtp_mail_enabled);
    node.appendOnOff("pushservice:pushservice_mobile_enable", conf.pushservice_mobile_enabled);
    node.appendOnOff("smsnotify:smsnotify_enable", conf.sms_enable);
}

}  // namespace

ConfListResult QORVConfbkpNotificationList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return listRecord<ScopedRecord<ConfbkpNotificationConf, QORVConfbkpNotificationDestory>>(
        h, node, QORVConfbkpNotificationQuery, "QORVConfbkpNotificationQuery() failed", appendLines);
}

}  // namespace QORV::Backup
