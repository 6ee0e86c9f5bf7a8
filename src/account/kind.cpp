#include "account/kind.h"

#include <strings.h>

#include <set>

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
LocalAccount summary(const AnyLookup& lookup) {
    if (!lookup.record) {
        return {.failed = lookup.failed};
    }
    return {.exists = true, .name = lookup.record->name, .id = idOf(*lookup.record)};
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

LocalAccount findById(const AccountKind& kind, unsigned id, Where where) {
    LocalAccount local = kind.findById(id);
    if (local.failed) {
        LOG_ERROR_AT(where, "%s with %s=[%u],qorverr=[0x%04X %s:%d]", kind.findByIdCall, kind.idColumn, id,
                     PLATFORM_ERROR);
    }
    return local;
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
    .nameCharacters = 64,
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
    .nameCharacters = 32,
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
    .nameRule = [](const Account&) { return NameRule::RenameOnConflict; },
    .findByIdCall = "QORVGroupGetLocalByGID()",
    .findByNameFailure = "QORVGroupGetLocal()",
    .idVariable = "szGid",
    .nullId = "got null gid",
};

}  // namespace confbkp
