#include "account/here.h"
#include "account/names.h"
#include "account/record_fields.h"
#include "account/tables.h"
#include "user/user_set.h"

using namespace confbkp;

namespace {

// The first versions of the record that have these.
constexpr int kVersionWithChangePassword = 3;
constexpr int kVersionWithExactExpiry = 6;  // Before it, 0 and below meant "never".
constexpr int kVersionWithAppPrivileges = 7;

using PrivilegeWords = Owned<int, freeMemory>;

bool QORVSysbkpIGetUserSetting(const RecordFields& read, int version, ConfBkpUserInfoPwd& set, int i, int& appPriv) {
    QORVUSER& user = *set.rgpUser[i];
    long expiryDay = 0;
    long privileges = -1;
    long mayNotChangePassword = 0;
    const bool isWhole =
        read.text(user.name, "fail to read user name") && read.text(set.passwds[i], "fail to read user password") &&
        read.text(user.description, "fail to read user fullname") &&
        read.text(set.lmpws[i], "fail to read smb pass1") && read.text(set.ntpws[i], "fail to read smb pass2") &&
        read.number(expiryDay, "fail to read user expire info") &&
        (version < kVersionWithAppPrivileges ||
         read.number(privileges, "fail to read user application privilage info")) &&
        read.text(user.mail, "fail to read user mail") &&
        (version < kVersionWithChangePassword ||
         read.number(mayNotChangePassword, "fail to read user changing password privilage"));
    if (!isWhole) {
        return false;
    }
    if (version < kVersionWithExactExpiry && expiryDay <= 0) {
        expiryDay = kNeverExpires;
    }
    user.authType = AUTH_LOCAL;
    appPriv = static_cast<int>(privileges);
    set.shadows[i] = newShadow(expiryDay, mayNotChangePassword == 0).release();
    return set.shadows[i] != nullptr;
}

bool readUsers(_tag_qorv_confbkp* h, ConfBkpUserInfoPwd& set, int** appPriv) {
    if (ConfBkpUserInfoPwdAllocV1(h, &set, appPriv) < 0) {
        LOG_ERROR("ConfBkpUserInfoPwdAllocV1() failed");
        return false;
    }
    return true;
}

bool ImportUserV2(_tag_qorv_confbkp* h) {
    UserSet set;
    if (!readAccounts(h, kUsers) || !readUsers(h, set, nullptr)) {
        return false;
    }
    indexByName(h, h->szUserTable);
    for (QORVUSER* user : usersOf(set)) {
        if (ConfBkpGetUserUGidByName(h, user->name, &user->uid, &user->gid) < 0) {
            LOG_ERROR("ConfBkpGetUserUGidByName() failed, name=[%s]", user->name);
            return false;
        }
    }
    if (ConfBkpUserImportByUid(h, &set) < 0) {
        LOG_ERROR("ConfBkpUserImportByUid() failed");
        return false;
    }
    return true;
}

// The user of that name, local or not, or NULL; nothing when the lookup fails.
std::optional<UserRef> findNamesake(const char* name) {
    auto [user, failed] = UserLookup(QORVUserGet, name);
    if (failed) {
        LOG_ERROR("QORVUserGet() failed with name=[%s] qorverr=[0x%04X %s:%d]", name, PLATFORM_ERROR);
        return std::nullopt;
    }
    return std::move(user);
}

// Drops, with their privilege words, the users that the platform cannot store, and those that have a namesake here
// when skipsNamesakes. passedOver tells whether there were any of the first.
bool skip_user_by_name(ConfBkpUserInfoPwd& set, std::vector<unsigned>& privileges, bool skipsNamesakes,
                       bool& passedOver) {
    std::vector<bool> isDropped;
    std::vector<unsigned> kept;
    for (int i = 0; i < set.nAll; ++i) {
        const bool isStorable = isStorableUser(*set.rgpUser[i]);
        passedOver = passedOver || !isStorable;
        const auto namesake = skipsNamesakes ? findNamesake(set.rgpUser[i]->name) : std::optional<UserRef>(nullptr);
        if (!namesake) {
            return false;
        }
        isDropped.push_back(!isStorable || *namesake);
        if (!isDropped.back()) {
            kept.push_back(privileges[i]);
        }
    }
    removeUsers(set, isDropped);
    privileges = std::move(kept);
    return true;
}

bool isOperator(const _tag_qorv_confbkp& h, const QORVUSER* user) {
    return isSameName(user->name, h.szOpUserName.c_str());
}

// Pairs each user with the one of its name, or with a free place, and writes nothing.
std::optional<std::vector<UserRef>> matchByName(const _tag_qorv_confbkp& h, const ConfBkpUserInfoPwd& set,
                                                UserCapacity& capacity) {
    std::vector<UserRef> locals;
    for (int i = 0; i < set.nAll; ++i) {
        QORVUSER& user = *set.rgpUser[i];
        auto local = findNamesake(user.name);
        if (!local || (!*local && (!capacity.take(user.name) || !lockUntilHashed(set.shadows[i]))) ||
            (isOperator(h, &user) && !keepPassword(set.shadows[i]))) {
            return std::nullopt;
        }
        user.uid = kAnyUid;
        user.gid = kUsersGid;
        if (*local && std::string_view(user.name) == kAdminName) {
            keepMailAndShell(user, **local);
        }
        locals.push_back(std::move(*local));
    }
    return locals;
}

bool ImportUserV1(_tag_qorv_confbkp* h) {
    UserSet set;
    PrivilegeWords words;
    if (!readUsers(h, set, outPtr(words))) {
        return false;
    }
    std::vector<unsigned> privileges(words.get(), words.get() + set.nAll);
    const WritingAccounts writing(*h, kUsers);
    h->pUserRenames.clear();
    if (!isEachOnce(kUsers, accountsOf(set), false) || !areHashesStorable(set)) {
        return false;
    }
    UserCapacity capacity;
    if (!capacity.read()) {
        return false;
    }
    bool passedOver = false;
    if (!skip_user_by_name(set, privileges, !h->isOverwrite, passedOver)) {
        LOG_ERROR("skip_user_by_name() failed.");
        return false;
    }
    if (set.nAll == 0) {
        return !passedOver;
    }
    rememberNames(*h, kUsers, accountsOf(set), false);
    h->pOldUserAppPrivs = std::move(privileges);
    const auto locals =
        renameRestored(*h, kUsers, accountsOf(set), nullptr) ? matchByName(*h, set, capacity) : std::nullopt;
    if (!locals) {
        return false;
    }
    const bool areWritten = writeUsers(set, *locals);
    removeUsersIf(set, [h](const QORVUSER* user) { return isOperator(*h, user); });
    return importHashes(set, areWritten) && areWritten && !passedOver;
}

}  // namespace

int ConfBkpUserInfoPwdAllocV1(_tag_qorv_confbkp* h, ConfBkpUserInfoPwd* set, int** appPriv) try {
    if (!checkStream(h) || !checkArgument(set, "NULL != pUserInfoPwd")) {
        return -1;
    }
    const RecordFields read(h->v1fdHandle.get());
    size_t count = 0;
    bool isWhole = read.count(count, "fail to read number of user");
    UserSet users;
    allocateUsers(users, count);
    PrivilegeWords words(allocate<int>(count));
    for (int i = 0; isWhole && i < users.nAll; ++i) {
        isWhole = QORVSysbkpIGetUserSetting(read, h->v1Version, users, i, words.get()[i]);
    }
    if (!isWhole) {
        LOG_ERROR("QORVSysbkpIGetUserSetting() failed!");
        return -1;
    }
    *set = std::exchange<ConfBkpUserInfoPwd>(users, {});
    if (appPriv) {
        *appPriv = words.release();
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVSysbkpUserImport(_tag_qorv_confbkp* h) try {
    if (!checkStream(h)) {
        return -1;
    }
    const bool hasIds = ConfBkpHasDb(h);
    if (!(hasIds ? ImportUserV2(h) : ImportUserV1(h))) {
        LOG_ERROR("%s", hasIds ? "ImportUserV2() failed" : "ImportUserV1() failed");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
