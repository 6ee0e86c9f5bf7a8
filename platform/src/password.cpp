#include <qorv/keyfile.h>
#include <qorv/password.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr char kExpiry[] = "password.expiry";

const char* yesOrNo(int on) {
    return on ? "yes" : "no";
}

template <class Action>
void forEachField(QORVPASSWORDEXPIRY& expiry, Action action) {
    auto& [hasMaxAge, maxAge, hasMinAge, minAge, prompts, promptDays, mayReset, notifies, task, hour, minute, days] =
        expiry;
    const auto number = [&action](auto&... fields) {
        int index = 0;
        (action(index++, fields), ...);
    };
    number(hasMaxAge, maxAge, hasMinAge, minAge, prompts, promptDays, mayReset, notifies, task, hour, minute, days);
}

bool isValid(const QORVPASSWORDEXPIRY& expiry) {
    return expiry.maxAgeDay >= 0 && expiry.minAgeDay >= 0 && expiry.loginPromptDay >= 0 && expiry.mailNotifyHour >= 0 &&
           expiry.mailNotifyHour < 24 && expiry.mailNotifyMinute >= 0 && expiry.mailNotifyMinute < 60;
}

}  // namespace

int QORVLocalAccountUserPasswordRuleSet(QORVPASSWORDRULE rule) {
    PLATFORM_CALL(-1);
    constexpr int kLongestPassword = 127;
    if (rule.minLength < 0 || rule.minLength > kLongestPassword || rule.historyNum < 1) {
        return fail(kErrBadArgument);
    }
    const std::pair<const char*, std::string> lines[] = {
        {"exclude_username", yesOrNo(rule.isExcludeUsername)},
        {"mixed_case", yesOrNo(rule.isMixedCase)},
        {"included_numeric_char", yesOrNo(rule.isIncludeNumericChar)},
        {"included_special_char", yesOrNo(rule.isIncludeSpecialChar)},
        {"min_length_enable", yesOrNo(rule.isEnableMinLength)},
        {"min_length", std::to_string(rule.minLength)},
        {"exclude_common_password", yesOrNo(rule.isExcludeCommon)},
        {"exclude_history", yesOrNo(rule.isExcludeHistory)},
        {"history_num", std::to_string(rule.historyNum)},
    };
    Batch batch;
    for (const auto& [key, value] : lines) {
        if (BRIKCFileSetKeyValue(kStrongPasswordFile, key, value.c_str(), nullptr) < 0) {
            return -1;
        }
    }
    return BRIKCINFOSetKeyValue(kStrongPasswordKey, yesOrNo(rule.isEnabled)) == 0 && batch.commit() ? 0 : -1;
}

int QORVLocalAccountPasswordExpiryGet(QORVPASSWORDEXPIRY* expiry) {
    PLATFORM_CALL(-1);
    *expiry = {};
    if (const Json::Value stored = kSettings.get(kExpiry); !stored.isNull()) {
        forEachField(*expiry, [&stored]<class Field>(int index, Field& field) { field = stored[index].as<Field>(); });
    }
    return 0;
}

int QORVLocalAccountPasswordExpiryImport(QORVPASSWORDEXPIRY* expiry) {
    PLATFORM_CALL(-1);
    if (!isValid(*expiry)) {
        return fail(kErrBadArgument);
    }
    Json::Value stored;
    forEachField(*expiry, [&stored](int index, const auto& field) { stored[index] = field; });
    return setSetting(kExpiry, stored);
}
