#include <algorithm>

#include "service/app_privilege.h"
#include "util/outcome.h"
#include "util/sqlite.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

bool splitAddresses(const char* text, BRIKSZLIST*& addresses) {
    if (*text && BRIKCStrSep(text, kAddressSeparator, &addresses) < 0) {
        LOG_PLATFORM_ERROR("BRIKCStrSep() failed");
        return false;
    }
    return true;
}

PrivilegeRule ruleOf(const Row& row, RULE_TYPE type, unsigned id) {
    const char* app = row.at(0);
    const char* allow = row.at(1);
    const char* deny = row.at(2);
    if (!app || !allow || !deny) {
        LOG_ERROR("DB get value failed!");
        return nullptr;
    }
    PrivilegeRule rule = newRule(type, id, app);
    return rule && splitAddresses(allow, rule->allow) && splitAddresses(deny, rule->deny) ? std::move(rule) : nullptr;
}

}  // namespace

bool AppPrivilegeV4Advanced::localUserImport() {
    uid_t* uids = nullptr;
    int count = 0;
    if (ConfBkpUserIdArrayGet(_handle, &uids, &count) < 0) {
        return false;
    }
    Outcome outcome;
    for (const uid_t uid : std::span(uids, count)) {
        outcome.note(shouldSkipLocalUser(uid) || userImportById(uid, AUTH_LOCAL));
    }
    return outcome.succeeded();
}

bool AppPrivilegeV4Advanced::localGroupImport() {
    gid_t* gids = nullptr;
    int count = 0;
    if (ConfBkpGroupIdArrayGet(_handle, &gids, &count) < 0) {
        return false;
    }
    Outcome outcome;
    for (const gid_t gid : std::span(gids, count)) {
        outcome.note(groupImportById(gid, AUTH_LOCAL));
    }
    outcome.note(_importDefaultRules());
    return outcome.succeeded();
}

bool AppPrivilegeV4Advanced::domainLdapImport() {
    std::list<unsigned> uids;
    std::list<unsigned> gids;
    if (!_findDirectoryAccounts(RULE_USER, uids) || !_findDirectoryAccounts(RULE_GROUP, gids) ||
        !domainLdapRemove(true, true)) {
        return false;
    }
    Outcome outcome;
    for (const unsigned uid : uids) {
        outcome.note(userImportById(uid, kDirectoryAccounts));
    }
    for (const unsigned gid : gids) {
        outcome.note(groupImportById(gid, kDirectoryAccounts));
    }
    return outcome.succeeded();
}

bool AppPrivilegeV4Advanced::advanceRullQuery(unsigned id, RULE_TYPE type, BRIKCDLIST* rules) {
    return readRules(id, type, [rules](const QORV_APPPRIV_RULE& rule) {
        return appendRule(rules, rule) && copyRsyncRuleToVersion(rules, &rule);
    });
}

bool AppPrivilegeV4Advanced::readRules(unsigned id, RULE_TYPE type, const RuleVisitor& take) {
    const auto rows = query(_handle, Sql("SELECT App,AllowIP,DenyIP FROM %s where Type = %d and ID =%u;",
                                         kPrivilegeRuleTable, static_cast<int>(type), id));
    const std::string owner = type == RULE_DEFAULT
                                  ? "everyone"
                                  : std::string(type == RULE_USER ? "user [" : "group [") + std::to_string(id) + ']';
    return rows && std::ranges::all_of(*rows, [&](const Row& row) {
               if (row.at(0) && !isApplicationName(row.at(0), owner.c_str())) {
                   return true;
               }
               const PrivilegeRule rule = ruleOf(row, type, id);
               return rule && take(*rule);
           });
}

bool AppPrivilegeV4Advanced::distinctIdQuery(RULE_TYPE type, std::list<unsigned>& ids) {
    const auto rows =
        query(_handle, Sql("SELECT DISTINCT ID FROM %s where Type = %d;", kPrivilegeRuleTable, static_cast<int>(type)));
    if (!rows) {
        return false;
    }
    for (const Row& row : *rows) {
        const char* text = row.at(0);
        if (!text) {
            LOG_ERROR("DB get value failed!");
            return false;
        }
        const auto id = parseNumber<unsigned>(text);
        if (!id) {
            LOG_ERROR("Fail to strtoul() with szUid=[%s]", text);
            return false;
        }
        ids.push_back(*id);
    }
    return true;
}

// NULL when they cannot be read.
PrivilegeRules AppPrivilegeV4Advanced::_rulesOf(RULE_TYPE type, unsigned id) {
    PrivilegeRules rules = newRules();
    return rules && advanceRullQuery(id, type, rules.get()) ? std::move(rules) : nullptr;
}

bool AppPrivilegeV4Advanced::_importById(RULE_TYPE type, unsigned id, AUTH_TYPE mask) {
    const auto owner = findRuleOwner(type, id);
    if (!owner.isFound() || !owner->isOf(mask)) {
        return owner.isKnown();
    }
    const PrivilegeRules rules = _rulesOf(type, id);
    return rules && dropRulesOf(*owner) && storeRules(rules.get());
}

bool AppPrivilegeV4Advanced::_importDefaultRules() {
    const PrivilegeRules rules = _rulesOf(RULE_DEFAULT, 0);
    const PrivilegeRules current = newRules();
    if (!rules || !current) {
        return false;
    }
    if (BRIKAppPrivRuleDefaultGet(current.get()) < 0) {
        LOG_PLATFORM_ERROR("BRIKAppPrivRuleDefaultGet() failed");
        return false;
    }
    if (BRIKAppPrivRuleDel(current.get()) < 0) {
        LOG_PLATFORM_ERROR("BRIKAppPrivRuleDel() failed");
        return false;
    }
    if (storeRules(rules.get())) {
        return true;
    }
    // These rules hold for everyone, so the system must not be left without any.
    if (!storeRules(current.get())) {
        LOG_ERROR("failed to put the default rules back");
    }
    return false;
}

// The backup's ids that are domain or LDAP accounts here. False unless the rules of each can be read.
bool AppPrivilegeV4Advanced::_findDirectoryAccounts(RULE_TYPE type, std::list<unsigned>& ids) {
    std::list<unsigned> stored;
    if (!distinctIdQuery(type, stored)) {
        return false;
    }
    for (const unsigned id : stored) {
        const auto owner = findRuleOwner(type, id);
        if (owner.isUnknown()) {
            return false;
        }
        if (owner.isFound() && owner->isOf(kDirectoryAccounts)) {
            ids.push_back(id);
        }
    }
    return std::ranges::all_of(ids, [&](unsigned id) { return _rulesOf(type, id) != nullptr; });
}

}  // namespace QORV::Backup
