#include "user/user_set.h"

#include <cctype>

#include "util/text_limit.h"

using namespace confbkp;

namespace {

constexpr uint32_t kEventNoRoomForUser = 0x12100052;

void release(QORVUSER* user) {
    if (user) {
        QORVConfbkpQORVUserDestory(user);
        freeMemory(user);
    }
}

void release(BRIKUSERSHADOW* shadow) {
    if (shadow) {
        BRIKUserShadowFree(shadow);
    }
}

void release(char* hash) {
    freeMemory(hash);
}

template <class Action>
void forEachArray(ConfBkpUserInfoPwd& set, Action action) {
    const auto forThoseItHas = [&action](auto*&... arrays) { ((arrays ? action(arrays) : void()), ...); };
    forThoseItHas(set.rgpUser, set.shadows, set.passwds, set.lmpws, set.ntpws);
}

template <class Predicate>
void removeIndexes(ConfBkpUserInfoPwd& set, Predicate isRemoved) {
    int kept = 0;
    for (int i = 0; i < set.nAll; ++i) {
        if (isRemoved(i)) {
            forEachArray(set, [i](auto* array) { release(array[i]); });
        } else {
            forEachArray(set, [i, kept](auto* array) { array[kept] = array[i]; });
            ++kept;
        }
    }
    set.nAll = kept;
}

// A hash goes into the platform's account files, whose fields it must neither leave nor end.
bool isStorable(const char* hash, size_t bufferSize) {
    const std::string_view text = orEmpty(hash);
    const auto isSeparator = [](unsigned char c) { return c == ':' || std::iscntrl(c); };
    return hash && text.size() < bufferSize && std::ranges::none_of(text, isSeparator);
}

bool isMissing(const QORVUSER* user) {
    const FoundAccount local = kUsers.findByName(user->name);
    return !local.isFound() || (user->uid != kAnyUid && user->uid != local->id);
}

}  // namespace

int ConfBkpUserInfoPwdRemove(ConfBkpUserInfoPwd* set, int i) {
    if (!checkArgument(set && i >= 0 && i < set->nAll, "0 <= i && i < pUserInfoPwd->nAll")) {
        return -1;
    }
    removeIndexes(*set, [i](int index) { return index == i; });
    return 0;
}

int ConfBkpUserInfoPwdDestroy(ConfBkpUserInfoPwd* set) {
    if (!checkArgument(set, "NULL != pUserInfoPwd")) {
        return -1;
    }
    removeIndexes(*set, [](int) { return true; });
    forEachArray(*set, [](auto*& array) { freeMemory(std::exchange(array, nullptr)); });
    return 0;
}

namespace confbkp {

void allocateUsers(ConfBkpUserInfoPwd& set, size_t count) {
    set.rgpUser = allocate<QORVUSER*>(count);
    set.shadows = allocate<BRIKUSERSHADOW*>(count);
    for (char*** hashes : {&set.passwds, &set.lmpws, &set.ntpws}) {
        *hashes = allocate<char*>(count);
    }
    set.nAll = static_cast<int>(count);
    std::ranges::generate(usersOf(set), [] { return allocate<QORVUSER>(); });
}

void removeUsers(ConfBkpUserInfoPwd& set, const std::vector<bool>& isRemoved) {
    removeIndexes(set, [&isRemoved](int i) { return isRemoved[i]; });
}

ShadowRef newShadow(Where where) {
    ShadowRef shadow;
    if (BRIKUserShadowAlloc(outPtr(shadow), 1) < 0) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKUserShadowAlloc() failed");
    }
    return shadow;
}

ShadowRef newShadow(long expiryDay, bool mayChangePassword, Where where) {
    ShadowRef shadow = newShadow(where);
    if (!shadow) {
        return nullptr;
    }
    if (BRIKUserShadowExpiryDaySet(shadow.get(), expiryDay) < 0) {
        LOG_ERROR_AT(where, "fail to set expiry day");
        return nullptr;
    }
    if (BRIKUserShadowAllowChPasswordSet(shadow.get(), mayChangePassword ? kMayChangePassword : kMayNotChangePassword) <
        0) {
        LOG_ERROR_AT(where, "fail to set disallow change password");
        return nullptr;
    }
    return shadow;
}

bool lockUntilHashed(BRIKUSERSHADOW* shadow, Where where) {
    if (BRIKUserShadowPasswordLock(shadow) < 0) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKUserShadowPasswordLock() failed");
        return false;
    }
    return true;
}

bool keepPassword(BRIKUSERSHADOW* shadow, Where where) {
    if (BRIKUserShadowPasswordSet(shadow, nullptr) < 0) {
        LOG_ERROR_AT(where, "Failed to set password");
        return false;
    }
    if (BRIKUserShadowExpiryDaySet(shadow, kKeepExpiryDay) < 0) {
        LOG_ERROR_AT(where, "Failed to set expiry day");
        return false;
    }
    if (BRIKUserShadowAllowChPasswordSet(shadow, kKeepChangePassword) < 0) {
        LOG_ERROR_AT(where, "Failed to set disallow change password");
        return false;
    }
    return true;
}

void keepMailAndShell(QORVUSER& record, const QORVUSER& local) {
    assignText(record.mail, orEmpty(local.mail));
    assignText(record.shell, orEmpty(local.shell));
}

bool UserCapacity::read(Where where) {
    _remaining = BRIKUserNumRemained();
    if (_remaining < 0) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKUserNumRemained() failed");
    }
    return _remaining >= 0;
}

bool UserCapacity::take(const char* name, Where where) {
    if (_remaining == 0) {
        raiseEvent({EventLevel::Error, kEventNoRoomForUser, name}, where);
        LOG_ERROR_AT(where, "Unable to restore user[%s] due to user capacity limit", name);
        return false;
    }
    --_remaining;
    return true;
}

bool writeUsers(const ConfBkpUserInfoPwd& set, const std::vector<UserRef>& locals, Where where) {
    Owned<BRIKCMRESULT, BRIKCMResultFree> collector(BRIKCMResultAlloc());
    if (!collector) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKCMResultAlloc() failed");
        return false;
    }
    std::vector<char*> oldNames;
    oldNames.reserve(locals.size());
    for (const UserRef& local : locals) {
        oldNames.push_back(local ? local->name : nullptr);
    }
    if (ConfbkpUserSet(oldNames.data(), set.rgpUser, set.shadows, set.nAll, outPtr(collector)) < 0) {
        LOG_ERROR_AT(where, "ConfbkpUserSet() failed");
        return false;
    }
    return true;
}

bool isStorableUser(const QORVUSER& user, Where where) {
    return fitsPlatform(kUsers, user.name, user.description, where) &&
           fitsLimit(orEmpty(user.mail), kLongestUserMail, (std::string("mail of user [") + user.name + "]").c_str(),
                     where);
}

bool removeUnstorableUsers(ConfBkpUserInfoPwd& set, Where where) {
    bool isWhole = true;
    removeUsersIf(set, [&](const QORVUSER* user) {
        const bool fits = isStorableUser(*user, where);
        isWhole = isWhole && fits;
        return !fits;
    });
    return isWhole;
}

bool areHashesStorable(const ConfBkpUserInfoPwd& set, Where where) {
    for (int i = 0; i < set.nAll; ++i) {
        if (!isStorable(set.passwds[i], kPasswordHashSize) || !isStorable(set.lmpws[i], kSmbHashSize) ||
            !isStorable(set.ntpws[i], kSmbHashSize)) {
            LOG_ERROR_AT(where, "The backup holds a password hash of the user [%s] that cannot be stored",
                         set.rgpUser[i]->name);
            return false;
        }
    }
    return true;
}

bool importHashes(ConfBkpUserInfoPwd& set, bool areAllWritten, Where where) {
    if (!areAllWritten) {
        std::vector<bool> missing(set.nAll);
        std::transform(set.rgpUser, set.rgpUser + set.nAll, missing.begin(), isMissing);
        removeUsers(set, missing);
    }
    if (QORVLocalAccountUserImportPasswd(set.rgpUser, set.passwds, set.lmpws, set.ntpws, set.nAll) < 0) {
        LOG_ERROR_AT(where, "QORVLocalAccountUserImportPasswd() failed!");
        return false;
    }
    return true;
}

}  // namespace confbkp
