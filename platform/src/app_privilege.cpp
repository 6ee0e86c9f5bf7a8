#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include <qorv/app_privilege.h>
#include <qorv/group.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/store.h>
#include <standin/text_lists.h>

using namespace standin;

namespace {

using Rule = std::unique_ptr<QORV_APPPRIV_RULE, decltype(&BRIKAppPrivRuleFree)>;
using Texts = std::vector<std::string>;

}  // namespace

struct BRIKCDLIST {
    std::vector<Rule> items;
};

namespace {

// One entry for each account: an object from application to its "allow" and "deny" arrays.
constexpr Table kRules{"app_privileges"};

// By their bit in a mask of the oldest systems.
constexpr const char* kOldApps[] = {"QORV.FTP", "QORV.FileBrowser", "QORV.AudioPlayer", "QORV.Rsync"};
constexpr unsigned kDefaultAppsMask = 0b1011;

// Keys sort as their numbers do.
std::string keyOf(RULE_TYPE type, unsigned id) {
    char key[32];
    snprintf(key, sizeof key, "%d.%010u", type, id);
    return key;
}

BRIKSZLIST* listOf(const Texts& texts) {
    BRIKSZLIST* list = BRIKCSzListAlloc(1);
    pushAll(texts, &list);
    return list;
}

Rule makeRule(RULE_TYPE type, unsigned id, const std::string& app, const Texts& allow, const Texts& deny) {
    return {new QORV_APPPRIV_RULE{type, id, copyOf(app), listOf(allow), listOf(deny)}, BRIKAppPrivRuleFree};
}

void appendStored(const std::string& key, BRIKCDLIST& rules) {
    const auto type = static_cast<RULE_TYPE>(std::stoi(key));
    const auto id = static_cast<unsigned>(std::stoul(key.substr(key.find('.') + 1)));
    const Json::Value apps = kRules.get(key);
    for (const std::string& app : apps.getMemberNames()) {
        rules.items.push_back(makeRule(type, id, app, textsOf(apps[app]["allow"]), textsOf(apps[app]["deny"])));
    }
}

// An address, a subnet or a range, of either IP version.
bool areAddresses(const BRIKSZLIST* list) {
    return std::ranges::all_of(textsOf(list), [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF.:/-") == std::string::npos;
    });
}

bool isValid(const Rule& rule) {
    const bool hasOwner =
        rule->type == RULE_USER || rule->type == RULE_GROUP || (rule->type == RULE_DEFAULT && rule->id == 0);
    return hasOwner && *rule->app && areAddresses(rule->allow) && areAddresses(rule->deny);
}

// Reads and writes each account's entry once, however many of the rules are its.
template <class Change>
int changeStore(const BRIKCDLIST& rules, Change change) {
    Batch batch;
    std::map<std::string, Json::Value> entries;
    for (const Rule& rule : rules.items) {
        const auto [entry, isNew] = entries.try_emplace(keyOf(rule->type, rule->id));
        if (isNew) {
            entry->second = kRules.get(entry->first);
        }
        change(entry->second, *rule);
    }
    const bool isStored =
        std::ranges::all_of(entries, [](const auto& entry) { return kRules.put(entry.first, entry.second); });
    return isStored && batch.commit() ? 0 : -1;
}

int dropRules(RULE_TYPE type, unsigned id) {
    Batch batch;
    kRules.erase(keyOf(type, id));
    return batch.commit() ? 0 : -1;
}

}  // namespace

QORV_APPPRIV_RULE* BRIKAppPrivRuleAlloc() {
    PLATFORM_CALL(nullptr);
    return new QORV_APPPRIV_RULE{.allow = listOf({}), .deny = listOf({})};
}

void BRIKAppPrivRuleFree(QORV_APPPRIV_RULE* rule) {
    if (rule) {
        std::free(rule->app);
        BRIKCSzListFree(rule->allow);
        BRIKCSzListFree(rule->deny);
        delete rule;
    }
}

BRIKCDLIST* BRIKAppPrivDListAlloc() {
    PLATFORM_CALL(nullptr);
    return new BRIKCDLIST;
}

void BRIKCDListFree(BRIKCDLIST* rules) {
    delete rules;
}

int BRIKCDListAppend(BRIKCDLIST* rules, const QORV_APPPRIV_RULE* rule) {
    PLATFORM_CALL(-1);
    if (!rules || !rule || !rule->app) {
        return fail(kErrBadArgument);
    }
    rules->items.push_back(makeRule(rule->type, rule->id, rule->app, textsOf(rule->allow), textsOf(rule->deny)));
    return 0;
}

int BRIKCDListForEach(const BRIKCDLIST* rules, int (*visit)(const QORV_APPPRIV_RULE*, void*), void* context) {
    {
        // The visits are the caller's own code, whose platform calls are watched like any others.
        PLATFORM_CALL(-1);
    }
    if (!rules || !visit) {
        return fail(kErrBadArgument);
    }
    return std::ranges::all_of(rules->items, [&](const Rule& rule) { return visit(rule.get(), context) >= 0; }) ? 0
                                                                                                                : -1;
}

int BRIKAppPrivRuleList(BRIKCDLIST* rules) {
    PLATFORM_CALL(-1);
    if (!rules) {
        return fail(kErrBadArgument);
    }
    for (const std::string& key : kRules.keys()) {
        appendStored(key, *rules);
    }
    return 0;
}

int BRIKAppPrivRuleDefaultGet(BRIKCDLIST* rules) {
    PLATFORM_CALL(-1);
    if (!rules) {
        return fail(kErrBadArgument);
    }
    appendStored(keyOf(RULE_DEFAULT, 0), *rules);
    return 0;
}

int BRIKAppPrivRuleSet(const BRIKCDLIST* rules) {
    PLATFORM_CALL(-1);
    if (!rules || !std::ranges::all_of(rules->items, isValid)) {
        return fail(kErrBadArgument);
    }
    return changeStore(*rules, [](Json::Value& apps, const QORV_APPPRIV_RULE& rule) {
        apps[rule.app]["allow"] = arrayOf(rule.allow);
        apps[rule.app]["deny"] = arrayOf(rule.deny);
    });
}

int BRIKAppPrivRuleSetOne(const QORV_APPPRIV_RULE* rule) {
    PLATFORM_CALL(-1);
    BRIKCDLIST rules;
    return BRIKCDListAppend(&rules, rule) < 0 ? -1 : BRIKAppPrivRuleSet(&rules);
}

int BRIKAppPrivRuleDel(const BRIKCDLIST* rules) {
    PLATFORM_CALL(-1);
    if (!rules) {
        return fail(kErrBadArgument);
    }
    return changeStore(*rules, [](Json::Value& apps, const QORV_APPPRIV_RULE& rule) { apps.removeMember(rule.app); });
}

int BRIKAppPrivUserDel(const char* name) {
    PLATFORM_CALL(-1, name);
    uid_t uid = 0;
    return QORVUserGetUGID(name, &uid, nullptr) < 0 ? -1 : dropRules(RULE_USER, uid);
}

int BRIKAppPrivGroupDel(const char* name) {
    PLATFORM_CALL(-1, name);
    gid_t gid = 0;
    return QORVGroupGetGID(name, &gid) < 0 ? -1 : dropRules(RULE_GROUP, gid);
}

BRIKSZLIST* BRIKAppPrivGetDefault() {
    PLATFORM_CALL(nullptr);
    return BRIKAppPrivConvertOld(kDefaultAppsMask);
}

BRIKSZLIST* BRIKAppPrivConvertOld(unsigned mask) {
    PLATFORM_CALL(nullptr, mask);
    Texts apps;
    for (size_t bit = 0; bit < std::size(kOldApps); ++bit) {
        if (mask >> bit & 1) {
            apps.emplace_back(kOldApps[bit]);
        }
    }
    return listOf(apps);
}
