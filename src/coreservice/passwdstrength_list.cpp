#include <qorvconf-backup/service/passwdstrength.h>

#include "coreservice/list_lines.h"
#include "settings/settings_record.h"

using namespace confbkp;

namespace QORV::Backup {

namespace {

void appendLines(ServiceNode& node, const ConfbkpPasswdStrengthConf& conf) {
    node.appendOnOff("passwd:forget_pass_enable", conf.isForgetPassword);
    node.appendOnOff("passwd:mustchange_after_reset", conf.isMustChange);
    if (!conf.isApplyPasswdRule) {
        node.appendOnOff("passwd:passwd_strength_enforce", 0);
        return;
    }
    node.appendOnOff("passwd:exclude_username", conf.isExcludeUsername);
    node.appendOnOff("passwd:mixed_case", conf.isMixedCase);
    node.appendOnOff("passwd:included_numeric_char", conf.isIncludeNumericChar);
    node.appendOnOff("passwd:included_special_char", conf.isIncludeSpecialChar);
    node.appendOnOff("passwd:exclude_common_password", conf.isExcloudCommon);
    appendLimit(node, "passwd:min_length_enable", conf.isEnableMinLength, conf.minLength);
    appendLimit(node, "passwd:pwd_history", conf.isExcloudHistory, conf.excloudHistoryNum);
}

}  // namespace

ConfListResult QORVConfbkpPasswdStrengthList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return listRecord<ConfbkpPasswdStrengthConf>(h, node, QORVConfbkpPasswdStrengthQuery,
                                                 "QORVConfbkpPasswdStrengthQuery() failed", appendLines);
}

}  // namespace QORV::Backup
