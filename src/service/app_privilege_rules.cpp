#include "service/app_privilege_rules.h"

#include "account/kind.h"
#include "util/strings.h"
#include "util/value_rules.h"

namespace confbkp {
namespace {

template <class AnyLookup>
Answer<RuleOwner> ownerOf(RULE_TYPE type, const AnyLookup& lookup) {
    if (!lookup.record) {
        return lookup.failed ? Answer<RuleOwner>::unknown() : Answer<RuleOwner>::absent();
    }
    return Answer<RuleOwner>::found({type, lookup.record->name, lookup.record->authType});
}

}  // namespace

bool isApplicationName(const char* app, const char* owner, Where where) {
    const std::string what = std::string("application of a privilege rule of ") + owner;
    if (isValueOf(ValueKind::PlainName, orEmpty(app), what.c_str(), where)) {
        return true;
    }
    LOG_ERROR_AT(where, "A rule of %s is left out", owner);
    return false;
}

PrivilegeRule newRule(RULE_TYPE type, unsigned id, const char* app, Where where) {
    PrivilegeRule rule(BRIKAppPrivRuleAlloc());
    if (!rule) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKAppPrivRuleAlloc() failed");
        return nullptr;
    }
    rule->type = type;
    rule->id = id;
    assignText(rule->app, app);
    return rule;
}

PrivilegeRules newRules(Where where) {
    PrivilegeRules rules(BRIKAppPrivDListAlloc());
    if (!rules) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKAppPrivDListAlloc() failed");
    }
    return rules;
}

PrivilegeRules storedRules(Where where) {
    PrivilegeRules rules = newRules(where);
    if (rules && BRIKAppPrivRuleList(rules.get()) < 0) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKAppPrivRuleList() failed");
        return nullptr;
    }
    return rules;
}

AppList platformDefaultApps(Where where) {
    AppList apps(BRIKAppPrivGetDefault());
    if (!apps) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKAppPrivGetDefault() failed");
    }
    return apps;
}

bool appendRule(BRIKCDLIST* rules, const QORV_APPPRIV_RULE& rule, Where where) {
    if (BRIKCDListAppend(rules, &rule) < 0) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKCDListAppend() failed");
        return false;
    }
    return true;
}

bool storeRules(const BRIKCDLIST* rules, Where where) {
    if (BRIKAppPrivRuleSet(rules) < 0) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKAppPrivRuleSet() failed");
        return false;
    }
    return true;
}

bool forEachRule(const BRIKCDLIST* rules, RuleVisitor visit, Where where) {
    // No exception may pass through the platform.
    const auto callback = [](const QORV_APPPRIV_RULE* rule, void* visitor) {
        try {
            return (*static_cast<RuleVisitor*>(visitor))(*rule) ? 0 : -1;
        } catch (...) {
            return failOnException(-1);
        }
    };
    if (BRIKCDListForEach(rules, callback, &visit) < 0) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKCDListForEach() failed");
        return false;
    }
    return true;
}

Answer<RuleOwner> findRuleOwner(RULE_TYPE type, unsigned id, Where where) {
    const bool isUser = type == RULE_USER;
    auto owner =
        isUser ? ownerOf(type, UserLookup(QORVUserGetByUID, id)) : ownerOf(type, GroupLookup(QORVGroupGetByGID, id));
    if (owner.isUnknown()) {
        LOG_PLATFORM_ERROR_AT(where, "%s() failed, id=[%u]", isUser ? "QORVUserGetByUID" : "QORVGroupGetByGID", id);
    }
    return owner;
}

bool dropRulesOf(const RuleOwner& owner, Where where) {
    const bool isUser = owner.type == RULE_USER;
    if ((isUser ? BRIKAppPrivUserDel : BRIKAppPrivGroupDel)(owner.name.c_str()) < 0) {
        LOG_ERROR_AT(where, "%s() failed, name=[%s],qorverr=[0x%04X %s:%d]",
                     isUser ? "BRIKAppPrivUserDel" : "BRIKAppPrivGroupDel", owner.name.c_str(), PLATFORM_ERROR);
        return false;
    }
    return true;
}

}  // namespace confbkp
