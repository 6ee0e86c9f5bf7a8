/*
 * Sets up notifications by mail, text message and push on the sample appliance; there is no
 * factory step. Some settings go into files of their own and the rest into the system settings.
 */
#include "settings.h"

namespace image {
namespace {

constexpr char kFilterFile[] = "/usr/qorv/etc/notification/notification_filter.settings";
constexpr char kRecipientFile[] = "/usr/qorv/etc/notification/mails";
constexpr char kMailFile[] = "/usr/qorv/etc/qorvsmtp.conf";
constexpr char kSmsFile[] = "/usr/qorv/etc/qorvsms.conf";
// For the mail and text message files, which hold a password and a key; the other two files are
// written with the default mode.
constexpr mode_t kSecretFile = 0600;

void sample() {
    using standin::writeFile;

    // DiskFailure names the event both here and as a section of the recipient file, so rename it
    // in both.
    must(writeFile(kFilterFile, "DiskFailure=\"mail,sms\"\nSystemConfigBackupFail=\"mail,push\"\n"));
    must(writeFile(kRecipientFile, "[DiskFailure]\nSubject: A disk of %HOSTNAME% doesn't answer\n"));
    // One value holds all the mail recipients, separated by a semicolon.
    must(writeFile(kMailFile,
                   "eventsmtp=\"smtp.example.com\"\neventuser=\"nas\"\neventpasswd=\"Sesame-smtp\"\n"
                   "eventmails=\"alice@example.com;bob@example.com\"\n",
                   kSecretFile));
    must(writeFile(kSmsFile, "enable=\"yes\"\nphone1=\"5550100\"\napi_key=\"Sesame-sms\"\n", kSecretFile));
    setSystemKeys({
        {"mailfrom", "Example Ltd"},
        {"notify_http_url", "https://nas.example.com:8443"},
        {"pushservice_mobile_enabled", "yes"},
        {"pushservice_mail_account", "alice@example.com"},
        {"pushservice_sending_interval", "5"},
        {"smtp_mail_enabled", "yes"},
        {"sendnewusermail", "yes"},
        {"sms_phone1_prefix", "31"},
    });
}

const Seed kSeed(Stage::Services, nullptr, sample);

}  // namespace
}  // namespace image
