#include <cstdio>

#include <qorv/password.h>

#include <qorvconf-backup/service/passwd_expiry.h>

#include "coreservice/list_lines.h"
#include "settings/settings_record.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

using Expiry = QORVPASSWORDEXPIRY;

// The platform's record has none of the types that a SettingRow can name.
struct ExpiryRow {
    const char* key;
    std::variant<bool Expiry::*, long Expiry::*, std::string Expiry::*> member;
};

constexpr ExpiryRow kRows[] = {
    {"Passwdexpiry_isEnableMaxAge", &Expiry::isEnableMaxAge},
    {"Passwdexpiry_maxAgeDay", &Expiry::maxAgeDay},
    {"Passwdexpiry_isEnableMinAge", &Expiry::isEnableMinAge},
    {"Passwdexpiry_minAgeDay", &Expiry::minAgeDay},
    {"Passwdexpiry_isEnableLoginPrompt", &Expiry::isEnableLoginPrompt},
    {"Passwdexpiry_loginPromptDay", &Expiry::loginPromptDay},
    {"Passwdexpiry_isEnableReset", &Expiry::isEnableReset},
    {"Passwdexpiry_isEnableNotify", &Expiry::isEnableNotify},
    {"Passwdexpiry_mailTaskId", &Expiry::mailTaskId},
    {"Passwdexpiry_mailNotifyHour", &Expiry::mailNotifyHour},
    {"Passwdexpiry_mailNotifyMinute", &Expiry::mailNotifyMinute},
    {"Passwdexpiry_mailCheckPoint", &Expiry::mailCheckPoint},
};

void assign(bool& field, const std::string& value, const char* key) {
    field = storedNumber(value.c_str(), key) == 1;
}

void assign(long& field, const std::string& value, const char* key) {
    field = storedNumber(value.c_str(), key);
}

void assign(std::string& field, const std::string& value, const char* /*key*/) {
    field = value;
}

bool passwd_expiry_insert(_tag_qorv_confbkp* h, const Expiry& expiry) {
    SettingBatch batch;
    for (const ExpiryRow& row : kRows) {
        std::visit([&](auto member) { batch.add(row.key, expiry.*member); }, row.member);
    }
    return writeRows(h, batch);
}

bool passwd_expiry_query(_tag_qorv_confbkp* h, Expiry& expiry) {
    const auto stored = checkParameters(h) ? loadSettings(h, "Passwdexpiry_") : std::nullopt;
    if (!stored) {
        return false;
    }
    for (const StoredSetting& setting : *stored) {
        for (const ExpiryRow& row : kRows) {
            if (setting.key == row.key) {
                std::visit([&](auto member) { assign(expiry.*member, setting.value, row.key); }, row.member);
            }
        }
    }
    return true;
}

}  // namespace

int QORVConfbkpPasswdExpiryExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    Expiry expiry;
    if (QORVLocalAccountPasswordExpiryGet(&expiry) < 0) {
        LOG_ERROR("Failed to QORVLocalAccountPasswordExpiryGet(), qorverr=[0x%04X]", BRIKCErrGet());
        return -1;
    }
    if (!passwd_expiry_insert(h, expiry)) {
        LOG_ERROR("Failed to passwd_expiry_insert()");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpPasswdExpiryImport(_tag_qorv_confbkp* h) try {
    Expiry expiry;
    if (!passwd_expiry_query(h, expiry)) {
        LOG_ERROR("Fail to passwd_expiry_query()");
        return -1;
    }
    if (QORVLocalAccountPasswordExpiryImport(&expiry) < 0) {
        LOG_ERROR("Fail to QORVLocalAccountPasswordExpiryImport(), qorverr=[0x%04X]", BRIKCErrGet());
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

ConfListResult QORVConfbkpPasswdExpiryList(_tag_qorv_confbkp* h, ServiceNode& node) try {
    Expiry expiry;
    if (!passwd_expiry_query(h, expiry)) {
        LOG_ERROR("passwd_expiry_query() failed");
        return kListError;
    }
    if (!expiry.isEnableMaxAge) {
        node.appendOnOff("passwd:enable_pwd_expire", 0);
        return kListPresent;
    }
    node.appendLong("passwd:pwd_maxage", expiry.maxAgeDay);
    appendLimit(node, "passwd:pwd_minage", expiry.isEnableMinAge, expiry.minAgeDay);
    appendLimit(node, "passwd:expire_warning", expiry.isEnableLoginPrompt, expiry.loginPromptDay);
    node.appendOnOff("passwd:expire_change_pwd", expiry.isEnableReset);
    node.appendOnOff("passwd:expire_notification", expiry.isEnableNotify);
    if (expiry.isEnableNotify) {
        char time[48] = "";
        std::snprintf(time, sizeof time, "%02ld:%02ld", expiry.mailNotifyHour, expiry.mailNotifyMinute);
        node.appendStr("passwd:notify_time", time);
        node.appendStr("passwd:notify_frequency", expiry.mailCheckPoint.c_str());
    }
    return kListPresent;
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
