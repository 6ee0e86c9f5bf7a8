#include <qorv/process.h>

#include "account/here.h"
#include "account/limits.h"
#include "account/names.h"
#include "account/tables.h"
#include "user/user_set.h"
#include "util/outcome.h"

using namespace confbkp;

namespace {

constexpr gid_t kRootGid = 0;
constexpr uint32_t kEventOperatorPasswordWouldExpire = 0x12100131;
constexpr int kBatchSize = 20;
constexpr double kPauseBetweenBatches = 1.5;

bool checkSet(const ConfBkpUserInfoPwd* set, Where where = Where()) {
    return checkArgument(set, "NULL != pUserInfoPwd", where);
}

// The password of the user who runs the restore never expires: it might do so at once, and lock that user out.
ShadowRef shadowOf(const _tag_qorv_confbkp& h, const ConfbkpUserConf& conf) {
    bool expires = conf.pwd_no_expiry != 1;
    if (expires && conf.uid == h.opUid) {
        raiseEvent({EventLevel::Notice, kEventOperatorPasswordWouldExpire, h.szOpUserName});
        expires = false;
    }
    ShadowRef shadow = newShadow(static_cast<int32_t>(conf.expire), !conf.disallowChPasswd);
    if (shadow && BRIKUserShadowPasswordMaxAgeSet(shadow.get(), expires) < 0) {
        LOG_PLATFORM_ERROR("BRIKUserShadowPasswordMaxAgeSet() failed");
        return nullptr;
    }
    return shadow;
}

bool ConfBkpUserInfoPwdAllocOne(_tag_qorv_confbkp* h, const char* name, ConfBkpUserInfoPwd& set, int i) {
    ScopedRecord<ConfbkpUserConf, QORVConfbkpUserDestory> conf;
    if (QORVConfbkpUserQuery(h, name, &conf) < 0) {
        LOG_ERROR("Failed to QORVConfbkpUserQuery!");
        return false;
    }
    const auto take = [](char*& text) { return std::exchange(text, nullptr); };
    *set.rgpUser[i] = {.name = take(conf.name),
                       .uid = conf.uid,
                       .gid = conf.gid,
                       .description = take(conf.description),
                       .mail = take(conf.mail),
                       .authType = conf.authType};
    set.passwds[i] = take(conf.passwd);
    set.lmpws[i] = take(conf.LMPW);
    set.ntpws[i] = take(conf.NTPW);
    set.shadows[i] = shadowOf(*h, conf).release();
    return set.shadows[i] != nullptr;
}

bool ConfBkpUserInfoPwdAlloc(_tag_qorv_confbkp* h, const StringList& names, ConfBkpUserInfoPwd& set) {
    indexByName(h, kUserTable);
    allocateUsers(set, names.size());
    for (int i = 0; i < set.nAll; ++i) {
        if (!ConfBkpUserInfoPwdAllocOne(h, names.begin()[i], set, i)) {
            LOG_ERROR("ConfBkpUserInfoPwdAllocOne() failed");
            return false;
        }
    }
    return true;
}

bool renameLocalUsers(const StringHash& renames) {
    const StringList oldNames = renames.keys();
    UserSet renamed;
    allocateUsers(renamed, oldNames.size());
    std::vector<UserRef> locals;
    for (int i = 0; i < renamed.nAll; ++i) {
        const char* oldName = oldNames.begin()[i];
        UserRef local = UserLookup(QORVUserGetLocal, oldName).record;
        if (!local) {
            LOG_ERROR("QORVUserGetLocal() failed with name=[%s] qorverr=[0x%04X %s:%d]", oldName, PLATFORM_ERROR);
            return false;
        }
        QORVUSER& record = *renamed.rgpUser[i];
        record = {.uid = local->uid, .gid = local->gid, .authType = local->authType};
        assignText(record.name, renames.find(oldName));
        assignText(record.description, orEmpty(local->description));
        keepMailAndShell(record, *local);
        renamed.shadows[i] = newShadow().release();
        if (!renamed.shadows[i]) {
            return false;
        }
        locals.push_back(std::move(local));
    }
    if (!writeUsers(renamed, locals)) {
        return false;
    }
    for (const char* oldName : oldNames) {
        announceRename(kUsers, oldName, renames.find(oldName));
    }
    return true;
}

bool QORVConfbkpUserRenameConflicts(_tag_qorv_confbkp& h, const ConfBkpUserInfoPwd& set) {
    StringHash localRenames;
    if (!renameRestored(h, kUsers, accountsOf(set), localRenames.out())) {
        return false;
    }
    return renameLocalUsers(localRenames);
}

// Pairs each user with the local one of its uid, or with a free place, and writes nothing.
std::optional<std::vector<UserRef>> matchByUid(const _tag_qorv_confbkp& h, const ConfBkpUserInfoPwd& set) {
    UserCapacity capacity;
    if (!capacity.read()) {
        return std::nullopt;
    }
    std::vector<UserRef> locals;
    for (int i = 0; i < set.nAll; ++i) {
        QORVUSER& user = *set.rgpUser[i];
        auto [local, failed] = UserLookup(QORVUserGetLocalByUID, user.uid);
        if (failed) {
            LOG_ERROR("QORVUserGetLocalByUID() failed with uid = [%d] qorverr=[0x%04X %s:%d]", user.uid,
                      PLATFORM_ERROR);
            return std::nullopt;
        }
        if (!local && (!capacity.take(user.name) || !lockUntilHashed(set.shadows[i]))) {
            return std::nullopt;
        }
        if (local && user.uid == h.opUid && !keepPassword(set.shadows[i])) {
            return std::nullopt;
        }
        if (local && user.uid == kAdminUid) {
            keepMailAndShell(user, *local);
        }
        locals.push_back(std::move(local));
    }
    return locals;
}

bool QORVConfbkpUserSetById(const ConfBkpUserInfoPwd& set, const std::vector<UserRef>& locals) {
    if (!writeUsers(set, locals)) {
        return false;
    }
    for (int i = 0; i < set.nAll; ++i) {
        announceRename(kUsers, locals[i] ? locals[i]->name : nullptr, set.rgpUser[i]->name);
    }
    return true;
}

// Lets no exception out, because the hashes are still to come.
bool restoreUserDelegations(_tag_qorv_confbkp* h, const ConfBkpUserInfoPwd& set) try {
    return restoreDelegations(h, kUsers, accountsOf(set));
} catch (...) {
    return failOnException(false);
}

// A set that is refused before its first write, by the capacity say, restored nobody: the imports after this one
// find no account of it to restore.
void forgetUsers(_tag_qorv_confbkp& h) {
    h.pRstUserNames.reset();
    h.pRstUids.clear();
}

bool restoreUnderTheirUids(_tag_qorv_confbkp* h, ConfBkpUserInfoPwd& set) {
    const auto locals = matchByUid(*h, set);
    const bool areWritten = locals && QORVConfbkpUserSetById(set, *locals);
    if (!areWritten) {
        LOG_ERROR("QORVConfbkpUserSetById() failed!");
    }
    if (!locals) {
        forgetUsers(*h);
        return false;
    }
    const bool areDelegated = areWritten && restoreUserDelegations(h, set);
    removeUsersIf(set, [h](const QORVUSER* user) { return user->uid == h->opUid; });
    return importHashes(set, areWritten) && areDelegated;
}

// A user's primary group is never one of the system's own: such a user gets the default group. A gid of 0 is that of
// an account restored by name, and means the default group too. Whether no user was given a system group.
bool settlePrimaryGroups(ConfBkpUserInfoPwd& set) {
    bool isEachAllowed = true;
    for (QORVUSER* user : std::span(set.rgpUser, set.nAll)) {
        if (user->gid == kRootGid) {
            LOG_ERROR("The user [%s] has gid 0 in the backup; it gets the default group [%u]", user->name, kUsersGid);
        } else if (kGroups.isSystem(user->gid)) {
            LOG_ERROR(
                "The system's own group of gid [%u] is not made the primary group of the user [%s] from a backup; "
                "it gets the default group [%u]",
                user->gid, user->name, kUsersGid);
            isEachAllowed = false;
        } else {
            continue;
        }
        user->gid = kUsersGid;
    }
    return isEachAllowed;
}

// Whether there was none.
bool skipSystemUsers(ConfBkpUserInfoPwd& set) {
    const std::vector<bool> isSystem = findSystemAccounts(kUsers, accountsOf(set));
    removeUsers(set, isSystem);
    return std::ranges::none_of(isSystem, std::identity());
}

// Leaves the users that the restore may write. Failed when it passed over the system's own, which a backup never
// writes; Unreadable when the backup cannot be taken as it stands.
StepResult filterUsers(const _tag_qorv_confbkp& h, ConfBkpUserInfoPwd& set) {
    if (!isEachOnce(kUsers, accountsOf(set), true)) {
        return StepResult::Unreadable;
    }
    remove_cms_user(&set);
    const bool hadNoSystemUser = skipSystemUsers(set);
    if (!h.isOverwrite && QORVConfbkpUserSkipById(&set) < 0) {
        LOG_ERROR("QORVConfbkpUserSkipById() failed.");
        return StepResult::Unreadable;
    }
    return hadNoSystemUser ? StepResult::Done : StepResult::Failed;
}

bool readIds(_tag_qorv_confbkp* h, ConfBkpUserInfoPwd& set, Where where = Where()) {
    if (ConfBkpUserIdAlloc(h, &set.rgpUser, &set.nAll) < 0) {
        LOG_ERROR_AT(where, "ConfBkpUserIdAlloc() failed");
        return false;
    }
    return true;
}

}  // namespace

int QORVConfbkpUserImport(_tag_qorv_confbkp* h) try {
    if (!checkHandle(h)) {
        return -1;
    }
    StringList names;
    if (QORVConfbkpUserEnum(h, names.out()) < 0) {
        LOG_ERROR("GetRstUserList() failed.");
        return -1;
    }
    UserSet set;
    if (!ConfBkpUserInfoPwdAlloc(h, names, set)) {
        LOG_ERROR("ConfBkpUserInfoPwdAlloc() failed");
        return -1;
    }
    if (ConfBkpUserImportByUid(h, &set) < 0) {
        LOG_ERROR("ConfBkpUserImportByUid() failed");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int ConfBkpUserImportByUid(_tag_qorv_confbkp* h, ConfBkpUserInfoPwd* set) try {
    if (!checkHandle(h) || !checkSet(set)) {
        return -1;
    }
    const WritingAccounts writing(*h, kUsers);
    Outcome outcome;
    if (outcome.note(filterUsers(*h, *set)) == StepResult::Unreadable) {
        return -1;
    }
    outcome.note(removeUnstorableUsers(*set));
    outcome.note(settlePrimaryGroups(*set));
    h->pUserRenames.clear();
    if (set->nAll == 0) {
        return outcome.result();
    }
    if (!areHashesStorable(*set)) {
        return -1;
    }
    rememberAccounts(*h, kUsers, accountsOf(*set));
    if (!keepLocalNames(kUsers, accountsOf(*set), &h->pUserRenames) || !QORVConfbkpUserRenameConflicts(*h, *set)) {
        LOG_ERROR("QORVConfbkpUserRenameConflicts() fail");
        return -1;
    }
    outcome.note(restoreUnderTheirUids(h, *set));
    return outcome.result();
} catch (...) {
    return failOnException(-1);
}

int ConfBkpUserFilter(_tag_qorv_confbkp* h, ConfBkpUserInfoPwd* set) try {
    if (!checkHandle(h) || !checkSet(set)) {
        return -1;
    }
    return filterUsers(*h, *set) == StepResult::Unreadable ? -1 : 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpUserSkipById(ConfBkpUserInfoPwd* set) try {
    const auto existing = checkSet(set) ? findExisting(kUsers, accountsOf(*set), MatchBy::Id) : std::nullopt;
    if (!existing) {
        return -1;
    }
    removeUsers(*set, *existing);
    return 0;
} catch (...) {
    return failOnException(-1);
}

int remove_cms_user(ConfBkpUserInfoPwd* set) try {
    if (!checkSet(set)) {
        return -1;
    }
    removeUsersIf(*set, [](const QORVUSER* user) { return user->uid == kCentralManagementUid; });
    return 0;
} catch (...) {
    return failOnException(-1);
}

int ConfBkpUserIdAlloc(_tag_qorv_confbkp* h, QORVUSER*** records, int* count) try {
    if (!checkHandle(h) || !checkArgument(records && count, "NULL != prgpUser && NULL != pCount")) {
        return -1;
    }
    const auto accounts = readAccounts(h, kUsers);
    if (!accounts) {
        return -1;
    }
    UserSet set;
    set.rgpUser = allocate<QORVUSER*>(accounts->size());
    for (const StoredAccount& account : *accounts) {
        QORVUSER* user = allocate<QORVUSER>();
        set.rgpUser[set.nAll++] = user;
        user->uid = account.id;
        assignText(user->name, account.name);
    }
    *records = std::exchange(set.rgpUser, nullptr);
    *count = std::exchange(set.nAll, 0);
    return 0;
} catch (...) {
    return failOnException(-1);
}

int ConfBkpStructUserNameListSet(_tag_qorv_confbkp* h, QORVUSER** records, int count, int sort) try {
    if (!checkHandle(h)) {
        return -1;
    }
    rememberNames(*h, kUsers, accountsOf(records, count), sort);
    return 0;
} catch (...) {
    return failOnException(-1);
}

int RenamedUserGet(QORVUSER** records, int count, BRIKSZHASH** localRenames, BRIKSZHASH** restoredRenames) try {
    return findRenames(kUsers, accountsOf(records, count), localRenames, restoredRenames) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

void RenameRestoredUsers(QORVUSER** records, int count, BRIKSZHASH* renames, int log) try {
    applyRenames(kUsers, accountsOf(records, count), renames, log == 1);
} catch (...) {
    logException();
}

int ConfbkpUserSet(char** oldNames, QORVUSER** records, BRIKUSERSHADOW** shadows, int count, BRIKCMRESULT** collector) {
    Outcome outcome;
    for (int i = 0; i < count; i += kBatchSize) {
        if (i > 0) {
            BRIKCSleep(kPauseBetweenBatches);
        }
        const int size = std::min(kBatchSize, count - i);
        if (!outcome.note(QORVLocalAccountUserSet(oldNames + i, records + i, shadows + i, size, collector) == 0)) {
            LOG_PLATFORM_ERROR("QORVLocalAccountUserSet() failed, i=[%d]", i);
        }
    }
    return outcome.result();
}

int QORVConfbkpUserConflictList(_tag_qorv_confbkp* h, BRIKSZHASH** out) try {
    UserSet set;
    return checkHandle(h) && readIds(h, set) && ConfBkpUserFilter(h, &set) == 0 &&
                   listConflicts(kUsers, accountsOf(set), out)
               ? 0
               : -1;
} catch (...) {
    return failOnException(-1);
}

int user_max_get() try { return readCapacity(kUsers); } catch (...) {
    return failOnException(-1);
}

int ConfbkpUserLimitCheckV2V3V4(_tag_qorv_confbkp* h, int* max) try {
    UserSet set;
    if (!beginLimitCheck(h, max) || !readIds(h, set)) {
        return -1;
    }
    remove_cms_user(&set);
    skipSystemUsers(set);
    return checkLimit(kUsers, accountsOf(set), MatchBy::Id, *max);
} catch (...) {
    return failOnException(-1);
}

int ConfbkpUserLimitCheckV1(_tag_qorv_confbkp* h, int* max) try {
    if (!beginLimitCheck(h, max)) {
        return -1;
    }
    UserSet set;
    if (ConfBkpUserInfoPwdAllocV1(h, &set, nullptr) < 0) {
        LOG_ERROR("ConfBkpUserInfoPwdAllocV1() failed");
        return -1;
    }
    return checkLimit(kUsers, accountsOf(set), MatchBy::Name, *max);
} catch (...) {
    return failOnException(-1);
}
