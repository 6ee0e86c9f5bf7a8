// The routine "notification": which events are reported, and how they are sent by mail, push service and SMS.
#pragma once

#include <qorvconf-backup/service_node.h>

/// A text without a row is NULL.
struct ConfbkpNotificationConf {
    char* filter;  ///< The whole filter file.
    char* mails;   ///< The whole recipient file.
    char* mailfrom;
    char* notify_http_url;
    int pushservice_mobile_enabled;
    int pushservice_mail_enabled;
    char* pushservice_mail_account;
    char* pushservice_sending_interval;
    int smtp_mail_enabled;
    int sendnewusermail;
    char* smtpconf;  ///< The whole mail file, with the server's account.
    int sms_enable;  ///< For the listing only: on a restore the SMS file decides.
    char* smsconf;   ///< The whole SMS file, with the provider's account.
    char* sms_phone1_prefix;
    char* sms_phone2_prefix;
};

extern "C" {

/// Fills the record from a backup. The caller passes the record to Destory, whatever the outcome.
QORVCONF_API int QORVConfbkpNotificationQuery(_tag_qorv_confbkp* h, ConfbkpNotificationConf* conf);
QORVCONF_API int QORVConfbkpNotificationDestory(ConfbkpNotificationConf* conf);
QORVCONF_API int QORVConfbkpNotificationExport(_tag_qorv_confbkp* h);
/// Restores the event, push-service, mail and SMS settings, in this order, up to the first part that fails. A part that
/// the backup lacks is left as it is.
QORVCONF_API int QORVConfbkpNotificationImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpNotificationList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
