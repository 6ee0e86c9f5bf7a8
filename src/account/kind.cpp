#include "account/kind.h"

#include <strings.h>

#include <set>

#include "util/text_limit.h"

namespace confbkp {
namespace {

unsigned idOf(const QORVUSER& user) {
    return user.uid;
}

template <class Group>
unsigned idOf(const Group& group) {
    return group.gid;
}

template <class Record>
Accounts view(Record** records, int count) {
    Accounts accounts;
    for (Record* record : std::span(records, count)) {
        accounts.push_back({record->name, idOf(*record)});
    }
    return accounts;
}

template <class AnyLookup>
FoundAccount summary(const AnyLookup& lookup) {
    if (!lookup.record) {
        return lookup.failed ? FoundAccount::unknown() : FoundAccount::absent();
    }
    return FoundAccount::found({.name = lookup.record->name, .id = idOf(*lookup.record)});
}

// The platform reports admin, guest and the default groups as reserved too, but a backup holds them like other
// accounts.
constexpr unsigned kRootId = 0;
constexpr unsigned kWebServerId = 1023;
constexpr unsigned kAdminUids[] = {kAdminUid};
constexpr unsigned kDefaultGids[] = {kUsersGid, kAdministratorsGid};

bool isSystemUser(unsigned uid) {
    const bool isRestored = uid == kAdminUid || uid == kGuestUid;
    return uid == kRootId || uid == kWebServerId || (QORVUserIsReservedLocalUid(uid) == 1 && !isRestored);
}

bool isSystemGroup(unsigned gid) {
    const bool isRestored = gid == kUsersGid || gid == kAdministratorsGid;
    return gid == kRootId || gid == kWebServerId || (QORVGroupIsReservedLocalGid(gid) == 1 && !isRestored);
}

// Only the ids, which is all that a member or a right needs.
FoundAccount findUserIds(const char* name) {
    uid_t uid = 0;
    if (QORVUserGetUGID(name, &uid, nullptr) >= 0) {
        return FoundAccount::found({.name = name, .id = uid});
    }
    return BRIKCErrGet() == kErrNoSuchUser ? FoundAccount::absent() : FoundAccount::unknown();
}

NameRule userNameRule(const Account& user) {
    if (strcasecmp(user.name, "TallwickCMS") == 0) {
        return user.id == kCentralManagementUid ? NameRule::NeverRename : NameRule::AlwaysRename;
    }
    // A backup without ids means this system's own accounts by these names.
    const std::string_view name = user.name;
    const bool isBuiltIn = user.id == kNoId && (name == kAdminName || name == kGuestName);
    return isBuiltIn ? NameRule::NeverRename : NameRule::RenameOnConflict;
}

}  // namespace

Accounts accountsOf(QORVUSER** records, int count) {
    return view(records, count);
}

Accounts accountsOf(ConfbkpGroupConf** records, int count) {
    return view(records, count);
}

FoundAccount findById(const AccountKind& kind, unsigned id, Where where) {
    FoundAccount local = kind.findById(id);
    if (local.isUnknown()) {
        logFailedLookup(kind, id, where);
    }
    return local;
}

void logFailedLookup(const AccountKind& kind, unsigned id, Where where) {
    LOG_ERROR_AT(where, "%s with %s=[%u],qorverr=[0x%04X %s:%d]", kind.findByIdCall, kind.idColumn, id, PLATFORM_ERROR);
}

bool fitsPlatform(const AccountKind& kind, const char* name, const char* description, Where where) {
    const int characters = BRIKCUnicodeUTF8StrCountChar(orEmpty(name));
    if (characters < 0 || static_cast<size_t>(characters) > kind.nameCharacters) {
        LOG_ERROR_AT(where, "A %s's name in the backup is longer than the %zu characters that it may have", kind.noun,
                     kind.nameCharacters);
        return false;
    }
    const std::string what = std::string("description of ") + kind.noun + " [" + name + "]";
    return fitsLimit(orEmpty(description), kind.longestDescription, what.c_str(), where);
}

std::vector<bool> findSystemAccounts(const AccountKind& kind, const Accounts& accounts, Where where) {
    std::vector<bool> found;
    for (const Account& account : accounts) {
        found.push_back(kind.isSystem(account.id));
        if (found.back()) {
            LOG_ERROR_AT(where, "The system's own %s [%s] of %s [%u] is not restored", kind.noun, account.name,
                         kind.idColumn, account.id);
        }
    }
    return found;
}

bool isEachOnce(const AccountKind& kind, const Accounts& accounts, bool haveIds, Where where) {
    std::set<std::string_view> names;
    std::set<unsigned> ids;
    for (const Account& account : accounts) {
        if (!names.insert(account.name).second || (haveIds && !ids.insert(account.id).second)) {
            LOG_ERROR_AT(where, "The backup holds the %s [%s] or the %s [%u] twice", kind.noun, account.name,
                         kind.idColumn, account.id);
            return false;
        }
    }
    return true;
}

constinit const AccountKind kUsers{
    .noun = "user",
    .title = "User",
    .idColumn = "uid",
    .delegationTable = "confbkp_user_delegation_table",
    .capacityKey = "maxaccounts",
    .nameBytes = 492,
    .nameCharacters = kLongestUserName,
    .longestDescription = kLongestUserDescription,
    .renamedEvent = 0x11800E02,
    .noFreeNameEvent = 0x12100054,
    .table = &_tag_qorv_confbkp::szUserTable,
    .restoredNames = &_tag_qorv_confbkp::pRstUserNames,
    .restoredIds = &_tag_qorv_confbkp::pRstUids,
    .renames = &_tag_qorv_confbkp::pUserRenames,
    .enumerate = BRIKUserEnum,
    .count = QORVUserTotalNum,
    .isReserved = QORVUserIsReservedLocalUid,
    .isSystem = isSystemUser,
    .keepsLocalName = kAdminUids,
    .findByName = [](const char* name) { return summary(UserLookup(QORVUserGetLocal, name)); },
    .findById = [](unsigned uid) { return summary(UserLookup(QORVUserGetLocalByUID, uid)); },
    .findAnywhereByName = findUserIds,
    .findAnywhereById = [](unsigned uid) { return summary(UserLookup(QORVUserGetByUID, uid)); },
    .nameRule = userNameRule,
    .findByIdCall = "QORVUserGetLocalByUID()",
    .findByNameFailure = "QORVUserGetLocal() failed",
    .idVariable = "szUid",
    .nullId = "got null id",
};

constinit const AccountKind kGroups{
    .noun = "group",
    .title = "Group",
    .idColumn = "gid",
    .delegationTable = "confbkp_group_delegation_table",
    .capacityKey = "maxgroups",
    .nameBytes = 256,
    .nameCharacters = kLongestGroupName,
    .longestDescription = kLongestGroupDescription,
    .renamedEvent = 0x11800602,
    .noFreeNameEvent = 0x12100055,
    .table = &_tag_qorv_confbkp::szGroupTable,
    .restoredNames = &_tag_qorv_confbkp::pRstGroupNames,
    .restoredIds = &_tag_qorv_confbkp::pRstGids,
    .renames = &_tag_qorv_confbkp::pGroupRenames,
    .enumerate = BRIKGroupEnum,
    .count = QORVGroupTotalNum,
    .isReserved = QORVGroupIsReservedLocalGid,
    .isSystem = isSystemGroup,
    .keepsLocalName = kDefaultGids,
    .findByName = [](const char* name) { return summary(GroupLookup(QORVGroupGetLocal, name)); },
    .findById = [](unsigned gid) { return summary(GroupLookup(QORVGroupGetLocalByGID, gid)); },
    .findAnywhereByName = [](const char* name) { return summary(GroupLookup(QORVGroupGet, name)); },
    .findAnywhereById = [](unsigned gid) { return summary(GroupLookup(QORVGroupGetByGID, gid)); },
    .nameRule = [](const Account&) { return NameRule::RenameOnConflict; },
    .findByIdCall = "QORVGroupGetLocalByGID()",
    .findByNameFailure = "QORVGroupGetLocal()",
    .idVariable = "szGid",
    .nullId = "got null gid",
};

}  // namespace confbkp
