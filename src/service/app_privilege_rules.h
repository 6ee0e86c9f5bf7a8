// The platform's privilege rules, and the accounts that they belong to. Every failure is logged.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <qorv/app_privilege.h>
#include <qorv/user.h>

#include "util/answer.h"
#include "util/log.h"
#include "util/owned.h"

namespace confbkp {

using PrivilegeRule = Owned<QORV_APPPRIV_RULE, BRIKAppPrivRuleFree>;
using PrivilegeRules = Owned<BRIKCDLIST, BRIKCDListFree>;
using AppList = Owned<BRIKSZLIST, BRIKCSzListFree>;

inline constexpr char kPrivilegeRuleTable[] = "confbkp_app_advanced_privilege_tb";
inline constexpr char kAddressSeparator[] = ",";
inline constexpr char kAnyAddress[] = "0.0.0.0";

/// Whether an application of a backup's rule names one: the platform keeps an application's rules under its name, so
/// it is a plain name. One that is not is logged with the owner of its rule ("user [1026]"), which is left out.
[[nodiscard]] bool isApplicationName(const char* app, const char* owner, Where where = Where());

/// These give NULL on failure.
PrivilegeRule newRule(RULE_TYPE type, unsigned id, const char* app, Where where = Where());
PrivilegeRules newRules(Where where = Where());
PrivilegeRules storedRules(Where where = Where());
AppList platformDefaultApps(Where where = Where());

[[nodiscard]] bool appendRule(BRIKCDLIST* rules, const QORV_APPPRIV_RULE& rule, Where where = Where());
[[nodiscard]] bool storeRules(const BRIKCDLIST* rules, Where where = Where());

using RuleVisitor = std::function<bool(const QORV_APPPRIV_RULE&)>;
/// Stops at the first visit that gives false.
[[nodiscard]] bool forEachRule(const BRIKCDLIST* rules, RuleVisitor visit, Where where = Where());

/// What this system knows of a uid or a gid.
struct RuleOwner {
    bool isOf(int authTypes) const { return (origin & authTypes) != 0; }

    RULE_TYPE type;
    std::string name;
    int origin = 0;
};

inline constexpr auto kDirectoryAccounts = static_cast<AUTH_TYPE>(AUTH_DOMAIN | AUTH_LDAP);

/// Could not tell, logged, when the platform cannot say whether the account exists.
Answer<RuleOwner> findRuleOwner(RULE_TYPE type, unsigned id, Where where = Where());
[[nodiscard]] bool dropRulesOf(const RuleOwner& owner, Where where = Where());

}  // namespace confbkp
