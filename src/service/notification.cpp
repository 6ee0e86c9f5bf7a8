#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include <qorv/sms.h>

#include <qorvconf-backup/service/notification.h>

#include "settings/config_rows.h"
#include "settings/settings_record.h"
#include "settings/whole_file.h"
#include "util/file.h"
#include "util/strings.h"
#include "util/system.h"

using namespace confbkp;

namespace {

using Conf = ConfbkpNotificationConf;

constexpr const char* kFolders[] = {"/usr/qorv/etc/", "/usr/qorv/etc/notification/"};
constexpr mode_t kFolderMode = 0755;
constexpr char kSmtpFile[] = "/usr/qorv/etc/qorvsmtp.conf";

// A system file that one row holds whole. Its bytes travel as they are, NUL bytes included, so they pass through the
// row and never through the record's texts, which end at the first NUL.
struct WholeFile {
    const char* key;
    const char* path;
    const char* subject;
    mode_t mode;
};

constexpr WholeFile kEventFiles[] = {
    {"NOTIFY_filter", "/usr/qorv/etc/notification/notification_filter.settings", "notification", kPublicFile},
    {"NOTIFY_mails", "/usr/qorv/etc/notification/mails", "notification", kPublicFile},
};
constexpr WholeFile kMailFiles[] = {{"NOTIFY_smtpconf", kSmtpFile, "SMTP", kSecretFile}};
constexpr WholeFile kSmsFiles[] = {{"NOTIFY_smsconf", "/usr/qorv/etc/qorvsms.conf", "SMS", kSecretFile}};

// The files of one part, by row key.
using FileTexts = std::map<std::string, std::string, std::less<>>;

// Keys of the mail file.
constexpr char kRecipientsKey[] = "eventmails";
constexpr const char* kOldRecipientKeys[] = {"eventmail1", "eventmail2"};

// A field that is a key of the system settings: a text, read whole, or a flag that is "yes" or "no" there.
struct SystemKey {
    const char* name;
    const char* logName;
    std::variant<int Conf::*, char * Conf::*> member;
};

constexpr SystemKey kEventKeys[] = {
    {"mailfrom", "SZ_BKP_VAR_COMPANY_NAME", &Conf::mailfrom},
    {"notify_http_url", "SZ_BKP_VAR_HTTP_URL", &Conf::notify_http_url},
};
constexpr SystemKey kPushKeys[] = {
    {"pushservice_mobile_enabled", "SZK_PUSHSERVICE_MOBILE_ENABLE", &Conf::pushservice_mobile_enabled},
    {"pushservice_mail_enabled", "SZK_PUSHSERVICE_MAIL_ENABLE", &Conf::pushservice_mail_enabled},
    {"pushservice_mail_account", "SZK_PUSHSERVICE_MAIL_ACCOUNT", &Conf::pushservice_mail_account},
    {"pushservice_sending_interval", "SZK_PUSHSERVICE_SENDING_INTERVAL", &Conf::pushservice_sending_interval},
};
constexpr SystemKey kMailKeys[] = {
    {"smtp_mail_enabled", "SZK_SMTP_MAIL_ENABLED", &Conf::smtp_mail_enabled},
    {"sendnewusermail", "SZK_SEND_NEWUSER_MAIL", &Conf::sendnewusermail},
};
constexpr SystemKey kSmsKeys[] = {
    {"sms_phone1_prefix", "SZK_SMS_PHONE1_PREFIX", &Conf::sms_phone1_prefix},
    {"sms_phone2_prefix", "SZK_SMS_PHONE2_PREFIX", &Conf::sms_phone2_prefix},
};

constexpr SettingRow<Conf> kEventRows[] = {
    {"NOTIFY_filter", &Conf::filter},
    {"NOTIFY_mails", &Conf::mails},
    {"NOTIFY_mailfrom", &Conf::mailfrom},
    {"NOTIFY_notify_http_url", &Conf::notify_http_url},
};
constexpr SettingRow<Conf> kPushRows[] = {
    {"NOTIFY_pushservice_mobile_enabled", &Conf::pushservice_mobile_enabled},
    {"NOTIFY_pushservice_mail_enabled", &Conf::pushservice_mail_enabled},
    {"NOTIFY_pushservice_mail_account", &Conf::pushservice_mail_account},
    {"NOTIFY_pushservice_sending_interval", &Conf::pushservice_sending_interval},
};
constexpr SettingRow<Conf> kMailRows[] = {
    {"NOTIFY_smtp_mail_enabled", &Conf::smtp_mail_enabled},
    {"NOTIFY_sendnewusermail", &Conf::sendnewusermail},
    {"NOTIFY_smtpconf", &Conf::smtpconf},
};
constexpr SettingRow<Conf> kSmsRows[] = {
    {"NOTIFY_smsconf", &Conf::smsconf},
    {"NOTIFY_sms_enable", &Conf::sms_enable},
    {"NOTIFY_sms_phone1_prefix", &Conf::sms_phone1_prefix},
    {"NOTIFY_sms_phone2_prefix", &Conf::sms_phone2_prefix},
};

// A file that was never written is empty. One that exists and cannot be read is not: restoring it so would wipe it.
bool NotificationReadFile(const WholeFile& file, FileTexts& texts) {
    const auto content = readFile(file.path);
    if (!content && errno != ENOENT) {
        LOG_ERROR("Failed to read %s settings from file.", file.subject);
        return false;
    }
    texts[file.key] = content.value_or("");
    return true;
}

bool readFiles(std::span<const WholeFile> files, FileTexts& texts) {
    return std::ranges::all_of(files, [&texts](const WholeFile& file) { return NotificationReadFile(file, texts); });
}

bool NotificationWriteFile(const WholeFile& file, const std::string& text) {
    for (const char* folder : kFolders) {
        if (mkdir(folder, kFolderMode) != 0 && errno != EEXIST) {
            LOG_ERROR("mkdir %s failed. %m", folder);
        }
    }
    return writeWholeFile(file.path, text, file.mode);
}

// None is written unless the backup holds them all.
bool writeFiles(std::span<const WholeFile> files, const FileTexts& texts) {
    const auto isStored = [&texts](const WholeFile& file) { return texts.contains(file.key); };
    const auto write = [&texts](const WholeFile& file) {
        return NotificationWriteFile(file, texts.find(file.key)->second);
    };
    return std::ranges::all_of(files, isStored) && std::ranges::all_of(files, write);
}

bool readKeys(std::span<const SystemKey> keys, Conf& conf) {
    for (const SystemKey& key : keys) {
        const auto setting = readSetting(kSystemSettings, key.name);
        if (setting.isUnknown()) {
            LOG_ERROR("Fail to get QorvInfo value. [%s]", key.logName);
            return false;
        }
        if (const auto* flag = std::get_if<int Conf::*>(&key.member)) {
            conf.** flag = isYes(setting);
        } else {
            assignText(conf.*std::get<char * Conf::*>(key.member), setting.valueOr(""));
        }
    }
    return true;
}

// A text without a row is set to the empty text.
bool setKey(const SystemKey& key, const Conf& conf) {
    if (const auto* flag = std::get_if<int Conf::*>(&key.member)) {
        return setSystemFlag(key.name, conf.**flag);
    }
    const char* text = orEmpty(conf.*std::get<char * Conf::*>(key.member));
    return fitsSystemSettings(text, key.name) && BRIKCINFOSetKeyValue(key.name, text) >= 0;
}

bool setKeys(std::span<const SystemKey> keys, const Conf& conf) {
    if (!std::ranges::all_of(keys, [&conf](const SystemKey& key) { return setKey(key, conf); })) {
        LOG_ERROR("Failed to set qorvinfo.");
        return false;
    }
    return true;
}

bool readEvent(Conf& conf, FileTexts& texts) {
    return readFiles(kEventFiles, texts) && readKeys(kEventKeys, conf);
}

bool readPush(Conf& conf, FileTexts& /*texts*/) {
    return readKeys(kPushKeys, conf);
}

bool readMail(Conf& conf, FileTexts& texts) {
    return readKeys(kMailKeys, conf) && readFiles(kMailFiles, texts);
}

bool readSms(Conf& conf, FileTexts& texts) {
    const Owned<QORVSmsConf, QORVSmsConfFree> sms(QORVSmsConfGet());
    if (!sms) {
        LOG_ERROR("QORVSmsConfGet() failed.");
        return false;
    }
    conf.sms_enable = sms->enable;
    return readFiles(kSmsFiles, texts) && readKeys(kSmsKeys, conf);
}

// Older systems kept two recipients under a key each.
bool mergeOldRecipients() {
    const auto list = readSetting(kSmtpFile, kRecipientsKey);
    if (list.isUnknown()) {
        LOG_ERROR("Failed to get SMTP server setting.");
        return false;
    }
    if (!list.isFound() || !list->empty()) {
        return true;
    }
    std::vector<std::string> recipients;
    for (const char* key : kOldRecipientKeys) {
        const auto recipient = readSetting(kSmtpFile, key);
        if (recipient.isUnknown()) {
            LOG_ERROR("Failed to get SMTP server setting.");
            return false;
        }
        if (!recipient.valueOr("").empty()) {
            recipients.push_back(*recipient);
        }
    }
    if (BRIKCFileSetKeyValue(kSmtpFile, kRecipientsKey, join(recipients, ";").c_str(), "%s=\"%s\"\n") < 0) {
        LOG_ERROR("Failed to save SMTP mail.");
        return false;
    }
    for (const char* key : kOldRecipientKeys) {
        if (BRIKCFileRemoveKey(kSmtpFile, key) < 0) {
            LOG_ERROR("BRIKCFileRemoveKey(%s) failed.", key);
            return false;
        }
    }
    return true;
}

bool applyEvent(const Conf& conf, const FileTexts& texts) {
    if (!writeFiles(kEventFiles, texts)) {
        LOG_ERROR("Fail to import notification event settings.");
        return false;
    }
    for (const SystemKey& key : kEventKeys) {
        if (!setKey(key, conf)) {
            LOG_ERROR("Failed to set qorvinfo to %s.", key.logName);
            return false;
        }
    }
    return true;
}

bool applyPush(const Conf& conf, const FileTexts& /*texts*/) {
    return setKeys(kPushKeys, conf);
}

bool applyMail(const Conf& conf, const FileTexts& texts) {
    if (!setKeys(kMailKeys, conf)) {
        return false;
    }
    if (!writeFiles(kMailFiles, texts)) {
        LOG_ERROR("Fail to import SMTP settings.");
        return false;
    }
    return mergeOldRecipients();
}

bool applySms(const Conf& conf, const FileTexts& texts) {
    if (!writeFiles(kSmsFiles, texts)) {
        LOG_ERROR("Fail to import SMS settings.");
        return false;
    }
    return setKeys(kSmsKeys, conf);
}

template <auto... gates>
bool hasRows(const Conf& conf) {
    return (... && (conf.*gates != nullptr));
}

struct Section {
    const char* name;
    const char* nameWhenSkipped;
    SettingRows<Conf> rows;
    std::span<const WholeFile> files;
    bool (*read)(Conf&, FileTexts&);
    bool (*isInBackup)(const Conf&);
    bool (*apply)(const Conf&, const FileTexts&);
};

constexpr Section kSections[] = {
    {"event", "event", kEventRows, kEventFiles, readEvent, hasRows<&Conf::mailfrom, &Conf::notify_http_url>,
     applyEvent},
    {"push service", "Pushservice", kPushRows, {}, readPush, hasRows<&Conf::pushservice_mail_account>, applyPush},
    {"mail", "SMTP", kMailRows, kMailFiles, readMail, hasRows<&Conf::smtpconf>, applyMail},
    {"SMS", "SMS", kSmsRows, kSmsFiles, readSms, hasRows<&Conf::smsconf>, applySms},
};

// The rows of the files that the sections keep whole, NUL bytes and all.
std::span<const char* const> wholeFileKeys() {
    static const std::vector<const char*> keys = [] {
        std::vector<const char*> found;
        for (const Section& section : kSections) {
            std::ranges::transform(section.files, std::back_inserter(found), &WholeFile::key);
        }
        return found;
    }();
    return keys;
}

// The part's rows in table order, a file's row with the file's bytes.
bool writePart(_tag_qorv_confbkp* h, const Section& section, Conf& conf, const FileTexts& texts) {
    SettingBatch batch;
    for (const SettingRow<Conf>& row : section.rows) {
        if (const auto text = texts.find(row.key); text != texts.end()) {
            batch.add(row.key, text->second);
        } else {
            row.of(conf).addTo(batch, row.key);
        }
    }
    return writeRows(h, batch);
}

// The backup's files of one part, as they are; a row that is there and cannot be read fails the part.
std::optional<FileTexts> storedFiles(_tag_qorv_confbkp* h, const Section& section) {
    FileTexts texts;
    for (const WholeFile& file : section.files) {
        auto stored = storedText(h, file.key);
        if (stored.isUnknown()) {
            return std::nullopt;
        }
        if (stored.isFound()) {
            texts[file.key] = *std::move(stored);
        }
    }
    return texts;
}

// A part that the backup lacks is skipped; the first that fails ends the import.
bool applySections(_tag_qorv_confbkp* h, const Conf& conf) {
    for (const Section& section : kSections) {
        if (!section.isInBackup(conf)) {
            LOG_TRACE("Failed to import %s settings (parameter not exist).", section.nameWhenSkipped);
        } else if (const auto texts = storedFiles(h, section); !texts || !section.apply(conf, *texts)) {
            LOG_ERROR("Failed to import notification [%s] settings.", section.name);
            return false;
        }
    }
    return true;
}

}  // namespace

int QORVConfbkpNotificationQuery(_tag_qorv_confbkp* h, ConfbkpNotificationConf* conf) try {
    if (!checkParameters(h && conf)) {
        return -1;
    }
    *conf = {};
    const auto stored = loadSettings(h, "NOTIFY_", {.wholeFileKeys = wholeFileKeys()});
    if (!stored) {
        return -1;
    }
    const bool isWhole = std::ranges::all_of(
        kSections, [&](const Section& section) { return applySettings(*stored, section.rows, *conf); });
    return isWhole ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpNotificationDestory(ConfbkpNotificationConf* conf) {
    const auto release = [conf](const Section& section) { return releaseSettings(section.rows, conf) == 0; };
    return std::ranges::all_of(kSections, release) ? 0 : -1;
}

int QORVConfbkpNotificationExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    ScopedRecord<Conf, QORVConfbkpNotificationDestory> conf;
    for (const Section& section : kSections) {
        FileTexts texts;
        if (!section.read(conf, texts) || !writePart(h, section, conf, texts)) {
            LOG_ERROR("Failed to export notification [%s] settings.", section.name);
            return -1;
        }
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpNotificationImport(_tag_qorv_confbkp* h) {
    return importRecord<ScopedRecord<Conf, QORVConfbkpNotificationDestory>>(
        h, QORVConfbkpNotificationQuery, "Failed to exec func [QORVConfbkpNotificationQuery]", applySections);
}
