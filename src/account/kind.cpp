#include "account/kind.h"

#include <strings.h>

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

NameRule userNameRule(const Account& user) {
    if (strcasecmp(user.name, "TallwickCMS") == 0) {
        return user.id == kCentralManagementUid ? NameRule::NeverRename : NameRule::AlwaysRename;
    }
    // A backup without ids means this system's own accounts by these names.
    const std::string_view name = user.name;
    const bool isBuiltIn = user.id == 0 && (name == kAdminName || name == kGuestName);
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
    .findByName = [](const char* name) { return summary(GroupLookup(QORVGroupGetLocal, name)); },
    .findById = [](unsigned gid) { return summary(GroupLookup(QORVGroupGetLocalByGID, gid)); },
    .nameRule = [](const Account&) { return NameRule::RenameOnConflict; },
    .findByIdCall = "QORVGroupGetLocalByGID()",
    .findByNameFailure = "QORVGroupGetLocal()",
    .idVariable = "szGid",
    .nullId = "got null gid",
};

}  // namespace confbkp
