#include <algorithm>

#include <qorv/file.h>
#include <qorv/password.h>

#include <qorvconf-backup/service/passwdstrength.h>

#include "settings/settings_record.h"
#include "util/strings.h"
#include "util/system.h"

using namespace confbkp;

namespace {

using Conf = ConfbkpPasswdStrengthConf;

constexpr char kForgetPasswordKey[] = "forget_password_enable";
constexpr char kMustChangeKey[] = "password_must_change";
constexpr int kDefaultMinLength = 6;
constexpr size_t kFewestRuleKeys = 6;  // What even the oldest rule files have.

constexpr SettingRow<Conf> kRows[] = {
    {"Passwdstrength_isApplyPasswdRule", &Conf::isApplyPasswdRule},
    {"Passwdstrength_isExcludeUsername", &Conf::isExcludeUsername},
    {"Passwdstrength_isMixedCase", &Conf::isMixedCase},
    {"Passwdstrength_isIncludeNumericChar", &Conf::isIncludeNumericChar},
    {"Passwdstrength_isIncludeSpecialChar", &Conf::isIncludeSpecialChar},
    {"Passwdstrength_isEnableMinLength", &Conf::isEnableMinLength},
    {"Passwdstrength_minLength", &Conf::minLength},
    {"Passwdstrength_isForgetPassword", &Conf::isForgetPassword},
    {"Passwdstrength_isMustChange", &Conf::isMustChange},
    {"Passwdstrength_isExcloudCommon", &Conf::isExcloudCommon},
    {"Passwdstrength_isExcloudHistory", &Conf::isExcloudHistory},
    {"Passwdstrength_excloudHistoryNum", &Conf::excloudHistoryNum},
};

constexpr std::pair<const char*, int Conf::*> kRuleSwitches[] = {
    {"exclude_username", &Conf::isExcludeUsername},         {"mixed_case", &Conf::isMixedCase},
    {"included_numeric_char", &Conf::isIncludeNumericChar}, {"included_special_char", &Conf::isIncludeSpecialChar},
    {"min_length_enable", &Conf::isEnableMinLength},        {kMustChangeKey, &Conf::isMustChange},
    {"exclude_common_password", &Conf::isExcloudCommon},    {"exclude_history", &Conf::isExcloudHistory},
};

bool readRule(Conf& conf) {
    const Answer<std::string> applies = readSetting(kSystemSettings, kStrongPasswordKey);
    if (applies.isUnknown()) {
        LOG_ERROR("Fail to get strong_password_enable ");
        return false;
    }
    StringHash rule;
    if (BRIKCFileGetKeys(kStrongPasswordFile, 0, rule.out(), "=") < 0) {
        LOG_ERROR("Fail to get key ");
        return false;
    }
    if (rule.keys().size() < kFewestRuleKeys) {
        LOG_ERROR("Fail to Enum Key");
        return false;
    }
    conf.isApplyPasswdRule = isYes(applies);
    for (const auto& [key, member] : kRuleSwitches) {
        conf.*member = std::string_view(orEmpty(rule.find(key))) == "yes";
    }
    conf.minLength = leadingInt(rule.find("min_length"));
    conf.excloudHistoryNum = leadingInt(rule.find("history_num"));
    return true;
}

bool QORVConfbkpPassWdStrengthGetInfo(Conf& conf) {
    const Answer<std::string> mayForget = readSetting(kSystemSettings, kForgetPasswordKey);
    if (mayForget.isUnknown()) {
        LOG_ERROR("Failed to get %s. qorverr=[0x%04X].", kForgetPasswordKey, BRIKCErrGet());
        return false;
    }
    conf.isForgetPassword = isYes(mayForget);
    conf.minLength = kDefaultMinLength;
    return !BRIKCFileExist(kStrongPasswordFile) || readRule(conf);
}

bool checkSet(bool isSet, const char* key) {
    if (!isSet) {
        LOG_ERROR("Failed to set %s. qorverr=[0x%04X].", key, BRIKCErrGet());
    }
    return isSet;
}

bool applyToSystem(const Conf& conf) {
    if (!checkSet(setSystemFlag(kForgetPasswordKey, conf.isForgetPassword), kForgetPasswordKey)) {
        return false;
    }
    const QORVPASSWORDRULE rule{.isEnabled = conf.isApplyPasswdRule,
                                .isExcludeUsername = conf.isExcludeUsername,
                                .isEnableMinLength = conf.isEnableMinLength,
                                .isIncludeNumericChar = conf.isIncludeNumericChar,
                                .isMixedCase = conf.isMixedCase,
                                .isIncludeSpecialChar = conf.isIncludeSpecialChar,
                                .minLength = conf.minLength,
                                .isExcludeCommon = conf.isExcloudCommon,
                                .isExcludeHistory = conf.isExcloudHistory,
                                .historyNum = conf.excloudHistoryNum};
    if (QORVLocalAccountUserPasswordRuleSet(rule) < 0) {
        LOG_ERROR("Fail to set Passwd Rule");
        return false;
    }
    const char* mustChange = conf.isMustChange ? "yes" : "no";
    return checkSet(BRIKCFileSetKeyValue(kStrongPasswordFile, kMustChangeKey, mustChange, "%s=\"%s\"\n") >= 0,
                    kMustChangeKey);
}

}  // namespace

int QORVConfbkpPasswdStrengthQuery(_tag_qorv_confbkp* h, ConfbkpPasswdStrengthConf* conf) {
    if (queryRecord(h, conf, "Passwdstrength", kRows) < 0) {
        return -1;
    }
    conf->excloudHistoryNum = std::max(conf->excloudHistoryNum, 1);
    return 0;
}

int QORVConfbkpPasswdStrengthExport(_tag_qorv_confbkp* h) {
    return exportRecord<Conf>(
        h, QORVConfbkpPassWdStrengthGetInfo, tableWriter(kRows),
        {.read = "Fail to QORVConfbkpPassWdStrengthGetInfo", .write = "Fail to QORVConfbkpPassWdStrengthInsertDb"});
}

int QORVConfbkpPasswdStrengthImport(_tag_qorv_confbkp* h) try {
    Conf conf{};
    if (QORVConfbkpPasswdStrengthQuery(h, &conf) < 0) {
        LOG_ERROR("Fail to QORVConfbkpPasswdStrengthQuery");
        return -1;
    }
    return applyToSystem(conf) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
