// User accounts. Names are matched without regard to letter case. Unless said otherwise, a negative result is a
// failure; a user that does not exist gives the error kErrNoSuchUser.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include <qorv/strings.h>

/// Where an account comes from; the values are bits of a mask.
enum AUTH_TYPE : int { AUTH_LOCAL = 1, AUTH_DOMAIN = 2, AUTH_LDAP = 8 };

inline constexpr uid_t kAdminUid = 1024;
inline constexpr uid_t kGuestUid = 1025;
inline constexpr uid_t kCentralManagementUid = 50000;
/// Asks the platform to choose the id of a new account.
inline constexpr uid_t kAnyUid = -1;
inline constexpr char kAdminName[] = "admin";
inline constexpr char kGuestName[] = "guest";

/// An account's expiry day, and its change-password status.
inline constexpr long kNeverExpires = -1;
inline constexpr long kKeepExpiryDay = -2;
inline constexpr int kMayChangePassword = 0;
inline constexpr int kMayNotChangePassword = 1;
inline constexpr int kKeepChangePassword = 2;

/// The longest texts of a local user that the setters store: a name in characters, the others in bytes.
inline constexpr size_t kLongestUserName = 64;
inline constexpr size_t kLongestUserDescription = 1024;
inline constexpr size_t kLongestUserMail = 512;

/// The sizes of the buffers that hold a password hash and an SMB hash.
inline constexpr size_t kPasswordHashSize = 128;
inline constexpr size_t kSmbHashSize = 33;
/// Stands for an SMB hash that is not stored.
inline constexpr char kNoSmbHash[] = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";

/// Nine word-sized members.
struct QORVUSER {
    char* name;
    alignas(void*) uid_t uid;
    alignas(void*) gid_t gid;
    char* description;
    char* homePath;
    char* shell;
    char* mail;
    alignas(void*) int authType;
    void* reserved;
};
static_assert(sizeof(QORVUSER) == 9 * sizeof(void*) && offsetof(QORVUSER, shell) == 5 * sizeof(void*));

/// Changes to an account's password settings. A new record changes nothing.
struct BRIKUSERSHADOW;
/// Collects the accounts that a setter refused.
struct BRIKCMRESULT;

/// The administration rights that the platform delegates to an account.
inline constexpr const char* kDelegablePrivileges[] = {"share_management", "system_monitoring", "user_management"};

extern "C" {

/// Finds a user, local or of a directory service. The record is released with QORVUserFree.
int QORVUserGet(const char* name, QORVUSER** user);
int QORVUserGetByUID(uid_t uid, QORVUSER** user);
/// The same among the local users, the system's own included.
int QORVUserGetLocal(const char* name, QORVUSER** user);
int QORVUserGetLocalByUID(uid_t uid, QORVUSER** user);
void QORVUserFree(QORVUSER* user);
/// The ids of any user; either output may be NULL.
int QORVUserGetUGID(const char* name, uid_t* uid, gid_t* gid);

/// 1 for the id of a local user, else 0.
int BRIKUserIsLocalUid(uid_t uid);
/// 1 for the ids of the system's own accounts, of admin and guest, and of central management, else 0.
int QORVUserIsReservedLocalUid(uid_t uid);

/// Appends the users of the AUTH_TYPE mask by rising id, without the system's own, and gives their number.
int BRIKUserEnum(BRIKSZLIST** names, int authTypes, const char* domain);
int QORVUserTotalNum(int authTypes);
/// How many more local users the system accepts.
int BRIKUserNumRemained();

/// The password settings of a local user.
int BRIKUserPasswordGet(const char* name, char* hash, size_t size);
int BRIKUserExpiryDayGet(const char* name, long* day);
int BRIKUserAllowChPasswordGet(const char* name, int* status);
int QORVLocalAccountUserSmbPasswdGet(const char* name, char* lmHash, size_t lmSize, char* ntHash, size_t ntSize);
int QORVLocalAccountPasswordNeverExpireGet(const char* name, int* neverExpires);

/// Makes one record: count must be 1.
int BRIKUserShadowAlloc(BRIKUSERSHADOW** shadow, int count);
void BRIKUserShadowFree(BRIKUSERSHADOW* shadow);
/// The password in plain text; NULL keeps the present one. A new account without one has an empty password.
int BRIKUserShadowPasswordSet(BRIKUSERSHADOW* shadow, const char* password);
/// Locks the account, so that no password opens it, until QORVLocalAccountUserImportPasswd stores its hash.
int BRIKUserShadowPasswordLock(BRIKUSERSHADOW* shadow);
int BRIKUserShadowExpiryDaySet(BRIKUSERSHADOW* shadow, long day);
int BRIKUserShadowAllowChPasswordSet(BRIKUSERSHADOW* shadow, int status);
/// 1 when the system's maximum password age applies to the account, 0 when its password never expires.
int BRIKUserShadowPasswordMaxAgeSet(BRIKUSERSHADOW* shadow, int applies);

BRIKCMRESULT* BRIKCMResultAlloc();
void BRIKCMResultFree(BRIKCMRESULT* result);

/// Gives each local user of oldNames the name and settings of its record, keeping its uid; a NULL old name makes a new
/// user with the record's uid. The result is the number of accounts refused, so 0 for success.
int QORVLocalAccountUserSet(char** oldNames, QORVUSER** users, BRIKUSERSHADOW** shadows, int count,
                            BRIKCMRESULT** result);
/// The same for one account, with a negative result for a failure.
int QORVLocalAccountUserSetOne(const char* oldName, QORVUSER* user, BRIKUSERSHADOW* shadow, BRIKCMRESULT** result);
/// Stores ready-made hashes for the local users that the records name, and so unlocks them.
int QORVLocalAccountUserImportPasswd(QORVUSER** users, char** hashes, char** lmHashes, char** ntHashes, int count);

/// The delegated administration rights of the kind "user" or "group", by decimal id: privileges separated by ",". The
/// setter changes the ids that it is given; an empty value takes all rights away, and a privilege that is not one of
/// kDelegablePrivileges is refused with kErrBadArgument.
int QORVActionPrivGet(const char* kind, BRIKSZHASH** rights);
int QORVActionPrivSet(const char* kind, const BRIKSZHASH* rights);
}
