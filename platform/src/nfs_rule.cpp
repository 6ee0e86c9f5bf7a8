#include <cstring>
#include <utility>

#include <qorv/nfs_rule.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/share.h>

using namespace standin;

namespace {

using Rule = NFS_OPTION_EXTEND;

constexpr char kRules[] = "nfs.rules";
constexpr std::pair<const char*, int Rule::*> kOptions[] = {
    {"privilege", &Rule::privilege}, {"root_squash", &Rule::root_squash},
    {"sync", &Rule::sync},           {"insecure", &Rule::insecure},
    {"krb5", &Rule::krb5},           {"krb5i", &Rule::krb5i},
    {"krb5p", &Rule::krb5p},         {"sys", &Rule::sys},
};

}  // namespace

int QORVNFSRuleExtGet(const char* file, const char* path, NFS_RULE_EXTEND** rules) {
    PLATFORM_CALL(-1, file, path);
    if (std::strcmp(file, kNfsRulesFile) != 0) {
        return fail(kErrNotFound);
    }
    const auto stored = folderAttribute(path, kRules);
    if (!stored || stored->empty()) {
        return stored ? 0 : -1;
    }
    *rules = static_cast<NFS_RULE_EXTEND*>(calloc(1, sizeof(NFS_RULE_EXTEND)));
    copyOut(path, (*rules)->path, sizeof(*rules)->path);
    Rule** link = &(*rules)->first;
    for (const Json::Value& entry : *stored) {
        Rule* rule = *link = static_cast<Rule*>(calloc(1, sizeof(Rule)));
        copyOut(entry["host"].asString(), rule->host, sizeof rule->host);
        for (const auto& [key, member] : kOptions) {
            rule->*member = entry[key].asInt();
        }
        link = &rule->next;
    }
    return 1;
}

int QORVNFSRuleExtSetAll(const char* path, const NFS_RULE_EXTEND* rules) {
    PLATFORM_CALL(-1, path);
    if (rules && std::strcmp(rules->path, path) != 0) {
        return fail(kErrBadArgument);
    }
    Json::Value stored(Json::arrayValue);
    for (const Rule* rule = rules ? rules->first : nullptr; rule; rule = rule->next) {
        Json::Value& entry = stored.append({});
        entry["host"] = rule->host;
        for (const auto& [key, member] : kOptions) {
            entry[key] = rule->*member;
        }
    }
    return setFolderAttribute(path, kRules, stored);
}

void QORVNFSRuleExtFree(NFS_RULE_EXTEND* rules) {
    while (rules && rules->first) {
        free(std::exchange(rules->first, rules->first->next));
    }
    free(rules);
}
