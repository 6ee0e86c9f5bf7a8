// The rules for the passwords of local users. A negative result is a failure.
#pragma once

#include <string>

/// Holds the rule as key=value lines, once one has been set. Whether it applies is a key of the system settings.
inline constexpr char kStrongPasswordFile[] = "/usr/qorv/etc/strongpassword.conf";
inline constexpr char kStrongPasswordKey[] = "strong_password_enable";

struct QORVPASSWORDRULE {
    int isEnabled;
    int isExcludeUsername;
    int isEnableMinLength;
    int isIncludeNumericChar;
    int isMixedCase;
    int isIncludeSpecialChar;
    int minLength;  ///< 0 to 127.
    int isExcludeCommon;
    int isExcludeHistory;
    int historyNum;  ///< At least 1.
};

struct QORVPASSWORDEXPIRY {
    bool isEnableMaxAge = false;
    long maxAgeDay = 30;
    bool isEnableMinAge = false;
    long minAgeDay = 1;
    bool isEnableLoginPrompt = false;
    long loginPromptDay = 1;
    bool isEnableReset = true;  ///< A user whose password has expired may change it at login.
    bool isEnableNotify = false;
    long mailTaskId = -1;
    long mailNotifyHour = 0;
    long mailNotifyMinute = 0;
    std::string mailCheckPoint = "14,10,5";  ///< The days before the expiry on which a mail is sent.
};

extern "C" {

int QORVLocalAccountUserPasswordRuleSet(QORVPASSWORDRULE rule);
int QORVLocalAccountPasswordExpiryGet(QORVPASSWORDEXPIRY* expiry);
int QORVLocalAccountPasswordExpiryImport(QORVPASSWORDEXPIRY* expiry);
}
