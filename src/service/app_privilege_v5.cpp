#include "service/app_privilege.h"

using namespace confbkp;

namespace QORV::Backup {

bool AppPrivilegeV5::advanceRullQuery(unsigned id, RULE_TYPE type, BRIKCDLIST* rules) {
    return readRules(id, type, [rules](const QORV_APPPRIV_RULE& rule) { return appendRule(rules, rule); });
}

}  // namespace QORV::Backup
