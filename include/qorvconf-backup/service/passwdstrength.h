// The routine "passwdstrength": the rule for strong passwords, and the switches for resetting a password.
#pragma once

#include <qorvconf-backup/service_node.h>

struct ConfbkpPasswdStrengthConf {
    int isApplyPasswdRule;
    int isExcludeUsername;
    int isMixedCase;
    int isIncludeNumericChar;
    int isIncludeSpecialChar;
    int isEnableMinLength;
    int minLength;
    int isForgetPassword;
    int isMustChange;
    int isExcloudCommon;
    int isExcloudHistory;
    int excloudHistoryNum;
};

extern "C" {

/// Fills the record, which owns nothing. A setting without a row is 0, but excloudHistoryNum is at least 1.
QORVCONF_API int QORVConfbkpPasswdStrengthQuery(_tag_qorv_confbkp* h, ConfbkpPasswdStrengthConf* conf);
QORVCONF_API int QORVConfbkpPasswdStrengthExport(_tag_qorv_confbkp* h);
QORVCONF_API int QORVConfbkpPasswdStrengthImport(_tag_qorv_confbkp* h);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpPasswdStrengthList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
