#include <qorvconf-backup/service/notification.h>

#include "service/settings_record.h"

using namespace confbkp;

namespace QORV::Backup {

ConfListResult QORVConfbkpNotificationList(_tag_qorv_confbkp* h, ServiceNode& node) try {
    ScopedRecord<ConfbkpNotificationConf, QORVConfbkpNotificationDestory> conf;
    if (QORVConfbkpNotificationQuery(h, &conf) < 0) {
        LOG_ERROR("QORVConfbkpNotificationQuery() failed");
        return kListError;
    }
    node.appendOnOff("notification:mail_notification_enable", conf.smtp_mail_enabled);
    node.appendOnOff("pushservice:pushservice_mobile_enable", conf.pushservice_mobile_enabled);
    node.appendOnOff("smsnotify:smsnotify_enable", conf.sms_enable);
    return kListPresent;
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
