#include <cstring>

#include <qorv/group.h>
#include <standin/account_store.h>
#include <standin/accounts.h>
#include <standin/call.h>
#include <standin/files.h>

using namespace standin;

namespace {

constexpr gid_t kFirstFreeGid = 65536;
constexpr gid_t kLastSystemGid = 1023;

// A group's details are its description, then its members. A member that exists is stored as this mark and its uid,
// so that it follows a rename; any other as the second mark and its name.
constexpr char kByUid = '#';
constexpr char kByName = '=';

Account toAccount(const Group& group) {
    Account account{group.name, group.id, group.origin, {group.description}};
    for (const std::string& member : group.members) {
        const auto user = kUserStore.find(member.c_str());
        account.details.push_back(user ? kByUid + std::to_string(user->id) : kByName + member);
    }
    return account;
}

std::optional<Group> toGroup(const AccountRef& account) {
    if (!account) {
        return std::nullopt;
    }
    Group group{account->name, account->id, account->origin, account->details.front()};
    for (size_t i = 1; i < account->details.size(); ++i) {
        const std::string member = account->details[i].substr(1);
        if (account->details[i][0] == kByName) {
            group.members.push_back(member);
        } else if (const auto user = kUserStore.find(static_cast<uid_t>(std::stoul(member)))) {
            group.members.push_back(user->name);
        }
    }
    return group;
}

int handOut(const AccountRef& account, QORVGROUP** record) {
    const auto group = toGroup(account);
    if (!group) {
        return -1;
    }
    auto** members = new char*[group->members.size() + 1]();
    for (size_t i = 0; i < group->members.size(); ++i) {
        members[i] = copyOf(group->members[i]);
    }
    *record = new QORVGROUP{copyOf(group->name), group->id, members, group->origin};
    return 0;
}

}  // namespace

namespace standin {

const AccountStore kGroupStore{
    .kind = "group",
    .missingError = kErrNoSuchGroup,
    .capacityKey = "maxgroups",
    .longestName = kLongestGroupName,
    .firstFreeId = kFirstFreeGid,
    .isHidden = [](unsigned gid) { return gid <= kLastSystemGid && gid != kUsersGid && gid != kAdministratorsGid; }};

bool putGroup(const Group& group) {
    return kGroupStore.put(toAccount(group));
}

bool removeGroup(const std::string& name) {
    return kGroupStore.erase(name.c_str());
}

std::optional<Group> findGroup(const std::string& name) {
    return toGroup(kGroupStore.find(name.c_str()));
}

}  // namespace standin

int QORVGroupGet(const char* name, QORVGROUP** group) {
    PLATFORM_CALL(-1, name);
    return handOut(kGroupStore.find(name), group);
}

int QORVGroupGetByGID(gid_t gid, QORVGROUP** group) {
    PLATFORM_CALL(-1, gid);
    return handOut(kGroupStore.find(gid), group);
}

int QORVGroupGetLocal(const char* name, QORVGROUP** group) {
    PLATFORM_CALL(-1, name);
    return handOut(kGroupStore.find(name, AUTH_LOCAL), group);
}

int QORVGroupGetLocalByGID(gid_t gid, QORVGROUP** group) {
    PLATFORM_CALL(-1, gid);
    return handOut(kGroupStore.find(gid, AUTH_LOCAL), group);
}

void QORVGroupFree(QORVGROUP* group) {
    if (group) {
        for (char** member = group->members; *member; ++member) {
            free(*member);
        }
        delete[] group->members;
        free(group->name);
        delete group;
    }
}

int QORVGroupGetGID(const char* name, gid_t* gid) {
    PLATFORM_CALL(-1, name);
    const auto account = kGroupStore.find(name);
    if (!account) {
        return -1;
    }
    *gid = account->id;
    return 0;
}

int QORVGroupDescGet(const char* name, char** description, size_t* size) {
    PLATFORM_CALL(-1, name);
    const auto account = kGroupStore.find(name);
    if (!account) {
        return -1;
    }
    *description = copyOf(account->details.front());
    *size = account->details.front().size() + 1;
    return 0;
}

int BRIKGroupIsLocalGid(gid_t gid) {
    return kGroupStore.find(gid, AUTH_LOCAL) != nullptr;
}

int QORVGroupIsReservedLocalGid(gid_t gid) {
    return gid <= kLastSystemGid;
}

int BRIKGroupEnum(BRIKSZLIST** names, int authTypes, const char* /*domain*/) {
    PLATFORM_CALL(-1, authTypes);
    return pushAll(kGroupStore.names(authTypes), names);
}

int QORVGroupTotalNum(int authTypes) {
    PLATFORM_CALL(-1, authTypes);
    return kGroupStore.count(authTypes);
}

int QORVLocalAccountGroupSet(const char* oldName, const QORVGROUP* group) {
    PLATFORM_CALL(-1, oldName, group->name);
    const auto account = kGroupStore.admit(oldName, group->name, group->gid);
    if (!account) {
        return -1;
    }
    Group changed{account->name, account->id, AUTH_LOCAL, oldName ? account->details.front() : ""};
    for (char** member = group->members; member && *member; ++member) {
        changed.members.emplace_back(*member);
    }
    return putGroup(changed) ? 0 : -1;
}

int QORVLocalAccountGroupDescSet(const char* name, const char* description) {
    PLATFORM_CALL(-1, name);
    const auto account = kGroupStore.find(name, AUTH_LOCAL);
    if (!account) {
        return -1;
    }
    if (!description || std::strlen(description) > kLongestGroupDescription || kGroupStore.isHidden(account->id)) {
        return fail(kErrBadArgument);
    }
    Account changed = *account;
    changed.details.front() = description;
    return kGroupStore.put(std::move(changed)) ? 0 : -1;
}
