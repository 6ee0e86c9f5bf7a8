/*
 * Gives the readers of the various backup layouts their common steps. Its main work is to turn an
 * old list of allowed applications into rules: addAdvanceRuleByOldList builds them in memory, and
 * the two userPrivilege methods store them, beside the user's other rules or in their place. Apart
 * from that it removes the rules of domain and LDAP accounts. The platform's default applications
 * are loaded once for each reader and kept.
 */
#include "service/app_privilege.h"

#include <algorithm>
#include <set>

#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {

bool AppPrivilege::shouldSkipLocalUser(const char* name) {
    return std::string_view(name) == kAdminName || std::string_view(name) == kGuestName;
}

bool AppPrivilege::shouldSkipLocalUser(unsigned uid) {
    return uid == kAdminUid || uid == kGuestUid;
}

bool AppPrivilege::defaultAppGet(std::list<std::string>& apps) {
    // The flag is set only after a successful load, so a failed one is tried again at the next
    // call.
    if (!_defaultAppsLoaded) {
        const AppList loaded = platformDefaultApps();
        if (!loaded) {
            return false;
        }
        const auto items = itemsOf(loaded.get());
        _defaultApps.assign(items.begin(), items.end());
        _defaultAppsLoaded = true;
    }
    apps.insert(apps.end(), _defaultApps.begin(), _defaultApps.end());
    return true;
}

bool AppPrivilege::copyRsyncRuleToVersion(BRIKCDLIST* rules, const QORV_APPPRIV_RULE* rule) {
    // A rule for any other application needs no copy, and that is a success.
    if (std::string_view(rule->app) != "QORV.Rsync") {
        return true;
    }
    char backupApp[] = "QORV.VNT.Vaultkeeper.Instance";
    if (!appendRule(rules, {rule->type, rule->id, backupApp, rule->allow, rule->deny})) {
        LOG_ERROR("copyRsyncRuleToVersion failed.");
        return false;
    }
    return true;
}

bool AppPrivilege::_appendOldRule(unsigned uid, const char* app, bool isAllowed, BRIKCDLIST* rules) {
    const PrivilegeRule rule = newRule(RULE_USER, uid, app);
    if (!rule) {
        return false;
    }
    // The rule names any address in just one of its two lists, which makes it a plain allow or a
    // plain deny.
    if (BRIKCSzListPush(isAllowed ? &rule->allow : &rule->deny, kAnyAddress) < 0) {
        LOG_PLATFORM_ERROR("BRIKCSzListPush() failed");
        return false;
    }
    // A rule for rsync thus yields two, both allowing or both denying.
    return appendRule(rules, *rule) && copyRsyncRuleToVersion(rules, rule.get());
}

bool AppPrivilege::addAdvanceRuleByOldList(unsigned uid, BRIKSZLIST* apps, BRIKCDLIST* rules) {
    if (!checkArgument(rules, "__null != pDList")) {
        return false;
    }
    const std::string owner = "user [" + std::to_string(uid) + ']';
    for (const char* app : itemsOf(apps)) {
        // A listed name that is no application's is passed over without failing the user.
        if (isApplicationName(app, owner.c_str()) && !_appendOldRule(uid, app, true, rules)) {
            return false;
        }
    }
    std::list<std::string> defaults;
    if (!defaultAppGet(defaults)) {
        LOG_ERROR("defaultAppGet() failed");
        return false;
    }
    for (const std::string& app : defaults) {
        // With A listed and A and B as defaults, the loop above allows A and this one denies B. A
        // default that is listed gets no deny.
        if (!contains(apps, app.c_str()) && !_appendOldRule(uid, app.c_str(), false, rules)) {
            return false;
        }
    }
    return true;
}

bool AppPrivilege::userPrivilegeAddByUid(unsigned uid, BRIKSZLIST* apps) {
    const PrivilegeRules rules = newRules();
    return rules && addAdvanceRuleByOldList(uid, apps, rules.get()) && storeRules(rules.get());
}

bool AppPrivilege::userPrivilegeSetByName(const char* name, BRIKSZLIST* apps) {
    Owned<QORVUSER, QORVUserFree> user;
    if (QORVUserGet(name, outPtr(user)) < 0) {
        LOG_ERROR("user[%s] does not exist, skip restore its application privilege", name);
        return false;
    }
    const PrivilegeRules rules = newRules();
    // The order matters: the new rules are complete before the old ones are dropped, and the drop
    // comes before the store because it would otherwise take the new rules too.
    return rules && addAdvanceRuleByOldList(user->uid, apps, rules.get()) && dropRulesOf({RULE_USER, name}) &&
           storeRules(rules.get());
}

bool AppPrivilege::domainLdapRemove(bool users, bool groups) {
    // A set, so that an account with several rules is looked up and dropped once.
    std::set<std::pair<RULE_TYPE, unsigned>> accounts;
    const auto collect = [&](const QORV_APPPRIV_RULE& rule) {
        if ((users && rule.type == RULE_USER) || (groups && rule.type == RULE_GROUP)) {
            accounts.emplace(rule.type, rule.id);
        }
        return true;
    };
    const auto dropUnlessLocal = [](const auto& account) {
        const auto owner = findRuleOwner(account.first, account.second);
        // An owner that cannot be determined is a failure. One that is not found, or has no origin
        // other than local, keeps its rules and counts as a success.
        return owner.isKnown() && (!owner.isFound() || !owner->isOf(~AUTH_LOCAL) || dropRulesOf(*owner));
    };
    const PrivilegeRules rules = storedRules();
    // The accounts are all collected before the first drop; the drops then stop at the first
    // failure.
    if (!rules || !forEachRule(rules.get(), collect) || !std::ranges::all_of(accounts, dropUnlessLocal)) {
        LOG_ERROR("domainLdapRemove() failed");
        return false;
    }
    return true;
}

}  // namespace QORV::Backup
