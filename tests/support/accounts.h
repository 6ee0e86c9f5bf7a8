// Users and groups as tests put them into backups, and find them afterwards.
#pragma once

#include <qorv/keyfile.h>
#include <standin/accounts.h>
#include <standin/hash.h>

#include "support/backup.h"

/// A row of the user table; the password hash is "hash-" and the name.
inline void addUserRow(const Backup& backup, const std::string& name, uid_t uid) {
    backup.sql("insert into confbkp_user_tb values('" + name + "'," + std::to_string(uid) +
               ",100,'restored','restored@example.com','hash-" + name + "','LM','NT',0,-1,1,1)");
}

inline void addGroupRow(const Backup& backup, const std::string& name, gid_t gid, const Texts& members = {}) {
    backup.sql("insert into confbkp_group_tb values('" + name + "'," + std::to_string(gid) + ",'restored')");
    for (const std::string& member : members) {
        backup.sql("insert into confbkp_group_member_list_tb values('" + name + "','" + member + "')");
    }
}

inline standin::User userNamed(const std::string& name) {
    return standin::findUser(name).value_or(standin::User());
}

inline standin::Group groupNamed(const std::string& name) {
    return standin::findGroup(name).value_or(standin::Group());
}

/// The local accounts beyond those of a factory appliance, as "name=id", by rising id.
template <class Find>
Texts addedAccounts(int (*enumerate)(BRIKSZLIST**, int, const char*), Find find) {
    constexpr size_t kBuiltIn = 2;
    List names;
    enumerate(names.out(), AUTH_LOCAL, nullptr);
    Texts accounts = textsOf(names);
    accounts.erase(accounts.begin(), accounts.begin() + kBuiltIn);
    for (std::string& account : accounts) {
        account += '=' + std::to_string(find(account).id);
    }
    return accounts;
}

inline Texts addedUsers() {
    return addedAccounts(BRIKUserEnum, userNamed);
}

inline Texts addedGroups() {
    return addedAccounts(BRIKGroupEnum, groupNamed);
}

/// What a call adds to an empty hash, as "key=value".
template <class Call>
Texts pairsFrom(Call call) {
    BRIKSZHASH hash;
    BRIKSZHASH* address = &hash;
    EXPECT_EQ(call(&address), 0);
    Texts pairs;
    for (const auto& [key, value] : hash.pairs) {
        pairs.push_back(key + '=' + value);
    }
    return pairs;
}

inline Texts delegations(const char* kind) {
    return pairsFrom([kind](BRIKSZHASH** rights) { return QORVActionPrivGet(kind, rights); });
}

/// Sets "maxaccounts" or "maxgroups".
inline void setCapacity(const char* key, const char* value) {
    BRIKCFileSetKeyValue(kDefaultSettings, key, value, nullptr);
}

/// The result of a limit check, and the limit that it reported.
inline std::pair<int, int> limitCheck(int (*check)(_tag_qorv_confbkp*, int*), const Handle& h) {
    int max = -2;
    const int result = check(h.get(), &max);
    return {result, max};
}

/// Restores these routines and no others through a task.
inline RestoreOutcome restoreOnly(const Backup& backup, Texts routines, bool overwrite, const char* user = "admin") {
    routines.emplace_back("pure");
    return restore(backup.archive(), {.services = routines, .overwrite = overwrite, .fast = true, .user = user});
}

/// Without those that tell of a task's beginning and end.
inline Texts accountEvents() {
    Texts raised = events();
    std::erase_if(raised, [](const std::string& event) { return event.find(" 0x1210004") != std::string::npos; });
    return raised;
}

/// The system's own accounts, which no listing holds, and then those of the listing.
template <class Enumerate>
Texts withSystemAccounts(Enumerate enumerate) {
    List names;
    enumerate(names.out(), AUTH_LOCAL, nullptr);
    Texts all{"root", "http"};
    const Texts listed = textsOf(names);
    all.insert(all.end(), listed.begin(), listed.end());
    return all;
}

/// Every local user, the system's own among them, as "name uid gid hash".
inline Texts heldUsers() {
    Texts held;
    for (const std::string& name : withSystemAccounts(BRIKUserEnum)) {
        const standin::User user = userNamed(name);
        held.push_back(user.name + ' ' + std::to_string(user.id) + ' ' + std::to_string(user.gid) + ' ' +
                       user.passwordHash);
    }
    return held;
}

/// Every local group, the system's own among them, as "name gid description members".
inline Texts heldGroups() {
    Texts held;
    for (const std::string& name : withSystemAccounts(BRIKGroupEnum)) {
        const standin::Group group = groupNamed(name);
        std::string line = group.name + ' ' + std::to_string(group.id) + ' ' + group.description;
        for (const std::string& member : group.members) {
            line += ' ' + member;
        }
        held.push_back(line);
    }
    return held;
}
