#include <algorithm>
#include <functional>
#include <set>

#include <qorvconf-backup/service/name_map.h>

#include "account/here.h"
#include "account/limits.h"
#include "account/names.h"
#include "account/tables.h"
#include "group/group_set.h"
#include "util/outcome.h"
#include "util/system.h"

using namespace confbkp;

namespace {

bool checkRecords(const void* records, const int* count, Where where = Where()) {
    return checkArgument(records && count, "NULL != rgpGroup && NULL != pCount", where);
}

GroupLookup findLocal(gid_t gid) {
    GroupLookup local(QORVGroupGetLocalByGID, gid);
    if (local.failed) {
        LOG_ERROR("QORVGroupGetLocalByGID() failed! nGid=[%u], errno=[0x%04X %s:%d]", gid, PLATFORM_ERROR);
    }
    return local;
}

bool ConfGroupAllocV3(_tag_qorv_confbkp* h, GroupSet& groups) {
    StringList names;
    if (QORVConfbkpGroupEnum(h, names.out()) < 0) {
        LOG_ERROR("Failed to QORVConfbkpGroupEnum!");
        return false;
    }
    indexByName(h, kGroupTable);
    indexByName(h, kMemberTable, "group_name");
    GroupSet(names.size()).handOver(&groups.records, &groups.count);
    for (int i = 0; i < groups.count; ++i) {
        // A name that is not stored as a text is listed, but not found again.
        if (QORVConfbkpGroupQuery(h, names.begin()[i], groups.records[i]) < 0 || !groups.records[i]->name) {
            return false;
        }
    }
    return true;
}

// Leaves the groups that the restore may write. Failed when it passed over some that the backup holds: the system's
// own, which a backup never writes, and those that the platform cannot store. Unreadable when the backup cannot be
// taken as it stands.
StepResult filterGroups(const _tag_qorv_confbkp& h, ConfbkpGroupConf** records, int* count) {
    if (!isEachOnce(kGroups, accountsOf(records, *count), true)) {
        return StepResult::Unreadable;
    }
    std::vector<bool> isPassedOver = findSystemAccounts(kGroups, accountsOf(records, *count));
    bool isWhole = std::ranges::none_of(isPassedOver, std::identity());
    removeGroups(records, *count, isPassedOver);
    if (!h.isOverwrite && QORVConfbkpGroupSkipById(records, count) < 0) {
        LOG_ERROR("QORVConfbkpGroupSkipById() failed.");
        return StepResult::Unreadable;
    }
    isPassedOver.clear();
    for (const ConfbkpGroupConf* group : std::span(records, *count)) {
        isPassedOver.push_back(!fitsPlatform(kGroups, group->name, group->description));
        isWhole = isWhole && !isPassedOver.back();
    }
    removeGroups(records, *count, isPassedOver);
    return isWhole ? StepResult::Done : StepResult::Failed;
}

bool renameLocalGroup(const char* oldName, std::string newName) {
    const GroupLookup local(QORVGroupGetLocal, oldName);
    if (!local.record) {
        LOG_ERROR("QORVGroupGetLocal() failed with name=[%s] qorverr=[0x%04X %s:%d]", oldName, PLATFORM_ERROR);
        return false;
    }
    QORVGROUP renamed = *local.record;
    renamed.name = newName.data();
    if (QORVLocalAccountGroupSet(oldName, &renamed) < 0) {
        LOG_PLATFORM_ERROR("QORVLocalAccountGroupSet() failed. szOldName=[%s]", oldName);
        return false;
    }
    announceRename(kGroups, oldName, renamed.name);
    return true;
}

bool QORVConfbkpGroupRenameConflicts(_tag_qorv_confbkp& h, const Accounts& accounts) {
    StringHash localRenames;
    if (!renameRestored(h, kGroups, accounts, localRenames.out())) {
        return false;
    }
    return std::ranges::all_of(localRenames.keys(), [&](const char* oldName) {
        return renameLocalGroup(oldName, localRenames.find(oldName));
    });
}

using FindUser = std::function<FoundAccount(const char* name)>;

FoundAccount findMember(const FindUser& find, const char* name, bool isExpected) {
    FoundAccount user = find(name);
    if (!user.isFound() && (isExpected || user.isUnknown())) {
        LOG_ERROR("Failed to get uid for [%s]. qorverr=[0x%04X %s:%d]", name, PLATFORM_ERROR);
    }
    return user;
}

// Nothing when a member cannot be looked up: leaving that one out could lock every administrator out.
std::optional<StringList> administratorsAfterRestore(const FindUser& find, const QORVGROUP* current,
                                                     const BRIKSZLIST* stored) try {
    std::vector<const char*> candidates(itemsOf(stored).begin(), itemsOf(stored).end());
    if (!contains(stored, kAdminName)) {
        candidates.push_back(kAdminName);
    }
    StringList members;
    std::set<std::string_view> held;
    for (const char* member : candidates) {
        const FoundAccount user = findMember(find, member, false);
        if (user.isUnknown()) {
            return std::nullopt;
        }
        if (user.isFound()) {
            members.push(member);
            held.insert(member);
        }
    }
    // A backup says nothing about the accounts of this system's directory service.
    for (char** member = current ? current->members : nullptr; member && *member; ++member) {
        const FoundAccount user = findMember(find, *member, true);
        if (user.isUnknown()) {
            return std::nullopt;
        }
        if (user.isFound() && BRIKUserIsLocalUid(user->id) != 1 && held.insert(*member).second) {
            members.push(*member);
        }
    }
    return members;
} catch (...) {
    return failOnException(std::nullopt);
}

bool setAdministrators(const FindUser& find, QORVGROUP* current, ConfbkpGroupConf& group) {
    auto members = administratorsAfterRestore(find, current, group.members);
    if (!members) {
        LOG_ERROR("Failed to process users in administrators group.");
        return false;
    }
    replaceMembers(group, std::move(*members));
    return true;
}

bool restoreNameAndMembers(_tag_qorv_confbkp* h, QORVGROUP* local, ConfbkpGroupConf& group) {
    StringList members;
    if (group.members && QORVConfbkpUserMapList(h, group.members, members.out()) < 0) {
        LOG_ERROR("GroupMemberNewNameGet() failed");
        return false;
    }
    replaceMembers(group, std::move(members));
    const auto find = [h](const char* name) { return accountsHere(*h).byName(kUsers, name); };
    return dropSystemMembers(h, group) && (group.gid != kAdministratorsGid || setAdministrators(find, local, group)) &&
           writeGroup(local, group);
}

bool QORVConfbkpGroupSet(_tag_qorv_confbkp* h, ConfbkpGroupConf& group, GroupCapacity& capacity) {
    const auto [local, failed] = findLocal(group.gid);
    if (failed || (!local && !capacity.take(group.name))) {
        return false;
    }
    if (group.gid != kUsersGid && !restoreNameAndMembers(h, local.get(), group)) {
        return false;
    }
    const char* description = orEmpty(group.description);
    if (QORVLocalAccountGroupDescSet(group.name, description) != 0) {
        LOG_ERROR("QORVLocalAccountGroupDescSet [%s] failed.", description);
        return false;
    }
    return true;
}

bool readIds(_tag_qorv_confbkp* h, GroupSet& groups, Where where = Where()) {
    if (ConfGroupAlloc(h, &groups.records, &groups.count) < 0) {
        LOG_ERROR_AT(where, "ConfGroupAlloc() failed");
        return false;
    }
    return true;
}

}  // namespace

int QORVConfbkpGroupImport(_tag_qorv_confbkp* h) try {
    if (!checkHandle(h)) {
        return -1;
    }
    GroupSet groups;
    if (!ConfGroupAllocV3(h, groups)) {
        LOG_ERROR("ConfGroupAllocV3() failed");
        return -1;
    }
    if (ConfBkpGroupImportById(h, groups.records, &groups.count) < 0) {
        LOG_ERROR("ConfBkpGroupImportById() failed");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int ConfBkpGroupImportById(_tag_qorv_confbkp* h, ConfbkpGroupConf** records, int* count) try {
    if (!checkHandle(h) || !checkRecords(records, count)) {
        return -1;
    }
    const WritingAccounts writing(*h, kGroups);
    h->pGroupRenames.clear();
    Outcome outcome;
    if (outcome.note(filterGroups(*h, records, count)) == StepResult::Unreadable) {
        return -1;
    }
    const Accounts accounts = accountsOf(records, *count);
    if (accounts.empty()) {
        return outcome.result();
    }
    rememberAccounts(*h, kGroups, accounts);
    if (!keepLocalNames(kGroups, accounts, &h->pGroupRenames) || !QORVConfbkpGroupRenameConflicts(*h, accounts)) {
        LOG_ERROR("QORVConfbkpGroupRenameConflicts() failed");
        return -1;
    }
    GroupCapacity capacity;
    if (!capacity.read()) {
        return -1;
    }
    for (ConfbkpGroupConf* group : std::span(records, *count)) {
        if (!QORVConfbkpGroupSet(h, *group, capacity)) {
            LOG_ERROR("QORVConfbkpGroupSet() failed! szGroupName=[%s]", group->name);
            return -1;
        }
    }
    outcome.note(restoreDelegations(h, kGroups, accounts));
    return outcome.result();
} catch (...) {
    return failOnException(-1);
}

int ConfGroupAlloc(_tag_qorv_confbkp* h, ConfbkpGroupConf*** records, int* count) try {
    const auto accounts = checkHandle(h) && checkRecords(records, count) ? readAccounts(h, kGroups) : std::nullopt;
    if (!accounts) {
        return -1;
    }
    GroupSet groups(accounts->size());
    for (int i = 0; i < groups.count; ++i) {
        groups.records[i]->gid = (*accounts)[i].id;
        assignText(groups.records[i]->name, (*accounts)[i].name);
    }
    groups.handOver(records, count);
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpGroupSkipById(ConfbkpGroupConf** records, int* count) try {
    if (!checkRecords(records, count)) {
        return -1;
    }
    std::vector<bool> existing;
    for (const ConfbkpGroupConf* group : std::span(records, *count)) {
        const auto [local, failed] = findLocal(group->gid);
        if (failed) {
            return -1;
        }
        existing.push_back(local != nullptr);
    }
    removeGroups(records, *count, existing);
    return 0;
} catch (...) {
    return failOnException(-1);
}

int RenamedGroupGet(ConfbkpGroupConf** records, int count, BRIKSZHASH** localRenames,
                    BRIKSZHASH** restoredRenames) try {
    return findRenames(kGroups, accountsOf(records, count), localRenames, restoredRenames) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

void RenameRestoredGroups(ConfbkpGroupConf** records, int count, BRIKSZHASH* renames, int log) try {
    applyRenames(kGroups, accountsOf(records, count), renames, log == 1);
} catch (...) {
    logException();
}

int QorvGroupSetByConf(const char* oldName, ConfbkpGroupConf* rec) try {
    if (!checkArgument(rec && rec->name, "NULL != pGroupConf")) {
        return -1;
    }
    std::vector<char*> members;
    if (rec->members) {
        members.assign(rec->members->pszItem, rec->members->pszItem + rec->members->nItem);
    }
    members.push_back(nullptr);
    const QORVGROUP group{.name = rec->name, .gid = rec->gid, .members = members.data()};
    if (QORVLocalAccountGroupSet(oldName, &group) < 0) {
        LOG_PLATFORM_ERROR("QORVLocalAccountGroupSet() failed. szOldGroupName=[%s]", orEmpty(oldName));
        return -1;
    }
    announceRename(kGroups, oldName, rec->name);
    return 0;
} catch (...) {
    return failOnException(-1);
}

int admin_group_default_member_set(QORVGROUP* currentAdmins, ConfbkpGroupConf* rec) {
    if (!checkArgument(rec, "NULL != pGroupConf")) {
        return -1;
    }
    return setAdministrators(kUsers.findAnywhereByName, currentAdmins, *rec) ? 0 : -1;
}

int QORVConfbkpGroupConflictList(_tag_qorv_confbkp* h, BRIKSZHASH** out) try {
    GroupSet groups;
    return checkHandle(h) && readIds(h, groups) &&
                   filterGroups(*h, groups.records, &groups.count) != StepResult::Unreadable &&
                   listConflicts(kGroups, groups.accounts(), out)
               ? 0
               : -1;
} catch (...) {
    return failOnException(-1);
}

int ConfbkpGroupNotAdmin(ConfbkpGroupConf* administrators, const char* user) {
    const GroupLookup local(QORVGroupGetLocal, kAdministratorsName);
    if (!local.record) {
        LOG_ERROR("QORVGroupGet() failed! err=[0x%04X %s:%d]", PLATFORM_ERROR);
        return -1;
    }
    if (admin_group_default_member_set(local.record.get(), administrators) < 0) {
        return -1;
    }
    return BRIKCSzListCaseFind(administrators->members, orEmpty(user)) < 0;
}

int QORVConfbkpGroupNotAdminV3(_tag_qorv_confbkp* h, const char* user) try {
    if (!ConfBkpIsOverwrite(h)) {
        return 0;
    }
    // The group of that gid becomes the administrators here, whatever the backup calls it.
    const auto accounts = readAccounts(h, kGroups);
    if (!accounts) {
        return 0;
    }
    const auto administrators = std::ranges::find(*accounts, kAdministratorsGid, &StoredAccount::id);
    if (administrators == accounts->end()) {
        return 0;
    }
    const Owned<ConfbkpGroupConf, QORVConfbkpGroupDestory> stored(allocate<ConfbkpGroupConf>());
    return QORVConfbkpGroupQuery(h, administrators->name.c_str(), stored.get()) < 0
               ? 0
               : ConfbkpGroupNotAdmin(stored.get(), user);
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpGroupNotAdminV2(_tag_qorv_confbkp* h, const char* user) {
    if (!ConfBkpIsOverwrite(h)) {
        return 0;
    }
    GroupSet groups;
    if (!readStreamGroups(h, groups)) {
        return -1;
    }
    // The record that the restore writes over the administrators: by id with a user database, else by name.
    const bool hasIds = ConfBkpHasDb(h);
    const auto stored = std::ranges::find_if(groups, [hasIds](const ConfbkpGroupConf* group) {
        return hasIds ? group->gid == kAdministratorsGid : isSameName(group->name, kAdministratorsName);
    });
    return stored == groups.end() ? 0 : ConfbkpGroupNotAdmin(*stored, user);
}

int group_max_get() try { return readCapacity(kGroups); } catch (...) {
    return failOnException(-1);
}

int IMCIGroupGetLimit() try {
    constexpr size_t kValueSize = 32;
    const int current = QORVGroupTotalNum(AUTH_LOCAL);
    const Answer<std::string> capacity = readSetting(kDefaultSettings, kGroups.capacityKey, kValueSize);
    if (current < 0 || capacity.isUnknown()) {
        return -1;
    }
    return std::max(leadingInt(capacity.valueOr("").c_str()), current) - current;
} catch (...) {
    return failOnException(-1);
}

int ConfbkpGroupLimitCheckV2V3V4(_tag_qorv_confbkp* h, int* max) try {
    GroupSet groups;
    if (!beginLimitCheck(h, max) || !readIds(h, groups)) {
        return -1;
    }
    removeGroups(groups.records, groups.count, findSystemAccounts(kGroups, groups.accounts()));
    return checkLimit(kGroups, groups.accounts(), MatchBy::Id, *max);
} catch (...) {
    return failOnException(-1);
}

int ConfbkpGroupLimitCheckV1(_tag_qorv_confbkp* h, int* max) try {
    GroupSet groups;
    return beginLimitCheck(h, max) && readStreamGroups(h, groups)
               ? checkLimit(kGroups, groups.accounts(), MatchBy::Name, *max)
               : -1;
} catch (...) {
    return failOnException(-1);
}
