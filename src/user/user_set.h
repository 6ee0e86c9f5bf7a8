// A set of users on its way from a backup to the system: the steps that the restores by id and by name share.
#pragma once

#include <algorithm>

#include <qorvconf-backup/service/user.h>

#include "account/kind.h"
#include "settings/settings_record.h"

namespace confbkp {

using UserSet = ScopedRecord<ConfBkpUserInfoPwd, ConfBkpUserInfoPwdDestroy>;
using UserRef = Owned<QORVUSER, QORVUserFree>;
using ShadowRef = Owned<BRIKUSERSHADOW, BRIKUserShadowFree>;

inline std::span<QORVUSER*> usersOf(const ConfBkpUserInfoPwd& set) {
    return {set.rgpUser, static_cast<size_t>(set.nAll)};
}

inline Accounts accountsOf(const ConfBkpUserInfoPwd& set) {
    return accountsOf(set.rgpUser, set.nAll);
}

/// Fills an empty set with that many cleared records. Their shadows and hashes are NULL.
void allocateUsers(ConfBkpUserInfoPwd& set, size_t count);
/// Releases the users whose flag is set, in one pass.
void removeUsers(ConfBkpUserInfoPwd& set, const std::vector<bool>& isRemoved);

/// Releases every user that matches.
template <class Predicate>
void removeUsersIf(ConfBkpUserInfoPwd& set, Predicate matches) {
    std::vector<bool> isRemoved;
    for (const QORVUSER* user : usersOf(set)) {
        isRemoved.push_back(matches(user));
    }
    removeUsers(set, isRemoved);
}

/// A shadow record that changes nothing; NULL on failure.
ShadowRef newShadow(Where where = Where());
/// The shadow of a restored user, which leaves the password alone; NULL on failure.
ShadowRef newShadow(long expiryDay, bool mayChangePassword, Where where = Where());
/// Makes that of a new user, who must not be open to a login before its hash is in place.
[[nodiscard]] bool lockUntilHashed(BRIKUSERSHADOW* shadow, Where where = Where());
/// Turns it into that of the user who runs the restore, and must be able to log in afterwards as before.
[[nodiscard]] bool keepPassword(BRIKUSERSHADOW* shadow, Where where = Where());
void keepMailAndShell(QORVUSER& record, const QORVUSER& local);

/// How many users the system still accepts, counted down as new ones are planned.
class UserCapacity {
public:
    [[nodiscard]] bool read(Where where = Where());
    /// False, with an event, when there is no place left for this user.
    [[nodiscard]] bool take(const char* name, Where where = Where());

private:
    int _remaining = 0;
};

/// Writes each user over the local one at its index, or as a new one where that is NULL.
[[nodiscard]] bool writeUsers(const ConfBkpUserInfoPwd& set, const std::vector<UserRef>& locals, Where where = Where());

/// Whether the platform can store the user's name, description and mail. Logs the first that it cannot.
[[nodiscard]] bool isStorableUser(const QORVUSER& user, Where where = Where());
/// Releases the users that are not, and tells whether there was none.
[[nodiscard]] bool removeUnstorableUsers(ConfBkpUserInfoPwd& set, Where where = Where());

/// Whether the platform can store every hash of the set as it stands. Logs the first user whose hash it cannot.
[[nodiscard]] bool areHashesStorable(const ConfBkpUserInfoPwd& set, Where where = Where());

/// Ends every restore that has come as far as writeUsers, whether that succeeded or not, so that a new user is locked
/// only for as long as it must be.
[[nodiscard]] bool importHashes(ConfBkpUserInfoPwd& set, bool areAllWritten, Where where = Where());

}  // namespace confbkp
