#include <algorithm>

#include "account/here.h"
#include "account/names.h"
#include "account/record_fields.h"
#include "group/group_set.h"
#include "util/outcome.h"

using namespace confbkp;

namespace {

constexpr uint32_t kEventGroupImportFailed = 0x12100014;

bool SysGroupGet(const RecordFields& read, ConfbkpGroupConf& group) {
    long unusedType = 0;
    long gid = 0;
    size_t memberCount = 0;
    if (!read.number(unusedType, "Fail to read group type") || !read.text(group.name, "Fail to read group name") ||
        !read.number(gid, "Fail to read group id") || !read.text(group.description, "Fail to read desc of group") ||
        !read.count(memberCount, "Fail to read group member total namelen")) {
        return false;
    }
    group.gid = static_cast<uint32_t>(gid);  // The stream's word holds the id's 32 bits.
    StringList members;
    while (members.size() < memberCount) {
        char* text = nullptr;
        if (!read.text(text, "Fail to read group member's name")) {
            return false;
        }
        members.push(CString(text).get());
    }
    replaceMembers(group, std::move(members));
    return true;
}

GroupLookup findLocal(const char* name) {
    GroupLookup local(QORVGroupGetLocal, name);
    if (local.failed) {
        LOG_ERROR("QORVGroupGetLocal() failed! name=[%s], errno=[0x%04X %s:%d]", name, PLATFORM_ERROR);
    }
    return local;
}

bool skip_group_by_name(GroupSet& groups) {
    std::vector<bool> existing;
    for (const ConfbkpGroupConf* group : groups) {
        const auto [local, failed] = findLocal(group->name);
        if (failed) {
            return false;
        }
        existing.push_back(local != nullptr);
    }
    removeGroups(groups.records, groups.count, existing);
    return true;
}

void renamed_user_list_set(_tag_qorv_confbkp* h, ConfbkpGroupConf& group) {
    StringList members;
    for (const char* member : itemsOf(group.members)) {
        members.push(ConfBkpRestoreUserRenameGet(h, member));
    }
    replaceMembers(group, std::move(members));
}

bool restoreByName(_tag_qorv_confbkp* h, ConfbkpGroupConf& group, GroupCapacity& capacity, Outcome& outcome) {
    if (!fitsPlatform(kGroups, group.name, group.description)) {
        outcome.fail();
        return true;
    }
    const auto [local, failed] = findLocal(group.name);
    if (failed || (!local && !capacity.take(group.name))) {
        return false;
    }
    group.gid = local ? local->gid : kAnyGid;
    const Accounts named{{group.name, group.gid}};
    if (local && findSystemAccounts(kGroups, named).front()) {
        outcome.fail();
        return true;
    }
    if (local && !keepLocalNames(kGroups, named, &h->pGroupRenames)) {
        return false;
    }
    if (group.gid != kUsersGid) {
        renamed_user_list_set(h, group);
        if (!dropSystemMembers(h, group)) {
            return false;
        }
        const bool isAdministrators = group.gid == kAdministratorsGid;
        if ((isAdministrators && admin_group_default_member_set(local.get(), &group) < 0) ||
            !writeGroup(local.get(), group)) {
            return false;
        }
    }
    if (QORVLocalAccountGroupDescSet(group.name, group.description) != 0) {
        LOG_PLATFORM_ERROR("QORVLocalAccountGroupDescSet() failed, name=[%s], desc=[%s]", group.name,
                           group.description);
        return false;
    }
    return true;
}

bool ImportGroupV1(_tag_qorv_confbkp* h, GroupSet& groups) {
    const WritingAccounts writing(*h, kGroups);
    h->pGroupRenames.clear();
    if (!isEachOnce(kGroups, groups.accounts(), false)) {
        return false;
    }
    GroupCapacity capacity;
    if (!capacity.read()) {
        return false;
    }
    if (!h->isOverwrite && !skip_group_by_name(groups)) {
        LOG_ERROR("skip_group_by_name() failed.");
        return false;
    }
    if (groups.count == 0) {
        return true;
    }
    Outcome outcome;
    return renameRestored(*h, kGroups, groups.accounts(), nullptr) &&
           std::ranges::all_of(groups,
                               [&](ConfbkpGroupConf* group) { return restoreByName(h, *group, capacity, outcome); }) &&
           outcome.succeeded();
}

bool importRecord(_tag_qorv_confbkp* h) try {
    GroupSet groups;
    if (!readStreamGroups(h, groups)) {
        return false;
    }
    const bool hasIds = ConfBkpHasDb(h);
    if (!(hasIds ? ConfBkpGroupImportById(h, groups.records, &groups.count) == 0 : ImportGroupV1(h, groups))) {
        LOG_ERROR("%s", hasIds ? "ConfBkpGroupImportById() failed" : "ImportGroupV1() failed");
        return false;
    }
    return true;
} catch (...) {
    return failOnException(false);
}

}  // namespace

int ConfGroupAllocV1(_tag_qorv_confbkp* h, ConfbkpGroupConf*** records, int* count) try {
    if (!checkStream(h) || !checkArgument(records && count, "NULL != prgpGroup && NULL != pCount")) {
        return -1;
    }
    const RecordFields read(h->v1fdHandle.get());
    size_t size = 0;
    if (!read.count(size, "Fail to read number of group")) {
        return -1;
    }
    GroupSet groups(size);
    for (int i = 0; i < groups.count; ++i) {
        if (!SysGroupGet(read, *groups.records[i])) {
            LOG_ERROR("SysGroupGet() failed! i=[%d]", i);
            return -1;
        }
    }
    groups.handOver(records, count);
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVSysbkpGroupImport(_tag_qorv_confbkp* h) {
    if (!importRecord(h)) {
        raiseEvent({EventLevel::Error, kEventGroupImportFailed});
        return -1;
    }
    return 0;
}
