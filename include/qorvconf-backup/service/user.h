// The routine "user": the local users, with their password hashes and delegated rights.
//
// A restore that fails keeps what it has written. What it restored is left in the handle (see handle.h).
#pragma once

#include <cstdint>

#include <qorv/user.h>

#include <qorvconf-backup/api.h>

/// One user of a backup.
struct ConfbkpUserConf {
    uint32_t uid;
    uint32_t gid;
    char* name;
    char* description;
    char* mail;
    char* passwd;
    char* LMPW;  ///< Always kNoSmbHash: a LAN Manager hash is too weak to be brought back.
    char* NTPW;
    int disallowChPasswd;
    uint32_t expire;  ///< A signed day number in 32 bits.
    int authType;
    int pwd_no_expiry;
};

/// The accounts to restore, as parallel arrays from malloc. A set for the checks has rgpUser alone.
struct ConfBkpUserInfoPwd {
    QORVUSER** rgpUser;
    BRIKUSERSHADOW** shadows;
    char** passwds;
    char** lmpws;
    char** ntpws;
    int nAll;
};

extern "C" {

QORVCONF_API int QORVConfbkpUserExport(_tag_qorv_confbkp* h);
QORVCONF_API int QORVConfbkpUserImport(_tag_qorv_confbkp* h);
/// Restores the current record of an old stream: by id when the backup has a user database, else by name.
QORVCONF_API int QORVSysbkpUserImport(_tag_qorv_confbkp* h);

/// Appends the backup's user names in row order.
QORVCONF_API int QORVConfbkpUserEnum(_tag_qorv_confbkp* h, BRIKSZLIST** names);
/// Needs exactly one user of that name. The caller passes the record to Destory, whatever the outcome.
QORVCONF_API int QORVConfbkpUserQuery(_tag_qorv_confbkp* h, const char* name, ConfbkpUserConf* out);
QORVCONF_API int QORVConfbkpUserDestory(ConfbkpUserConf* rec);
QORVCONF_API int ConfBkpGetUserUGidByName(_tag_qorv_confbkp* h, const char* name, uid_t* uid, gid_t* gid);

/// The backup's users with name and uid only. Release them as the rgpUser and nAll of a set.
QORVCONF_API int ConfBkpUserIdAlloc(_tag_qorv_confbkp* h, QORVUSER*** records, int* count);
/// Reads the current record of an old stream. *appPriv, when asked for, is a new array with each user's privilege
/// word or -1, which the caller frees. A failure leaves nothing to release.
QORVCONF_API int ConfBkpUserInfoPwdAllocV1(_tag_qorv_confbkp* h, ConfBkpUserInfoPwd* set, int** appPriv);
/// Releases one account and closes the gap.
QORVCONF_API int ConfBkpUserInfoPwdRemove(ConfBkpUserInfoPwd* set, int i);
/// Releases all that the set holds, and leaves it empty.
QORVCONF_API int ConfBkpUserInfoPwdDestroy(ConfBkpUserInfoPwd* set);
/// Frees the texts of a record that this library built, but not the record.
QORVCONF_API int QORVConfbkpQORVUserDestory(QORVUSER* rec);

/// Restores the set under its uids. It changes the set, which stays the caller's. The user who runs the restore keeps
/// the password, and uid 1024 keeps this system's name and mail address.
QORVCONF_API int ConfBkpUserImportByUid(_tag_qorv_confbkp* h, ConfBkpUserInfoPwd* set);
/// Removes what is not to be restored: the central-management account and, without overwrite, the uids that exist.
QORVCONF_API int ConfBkpUserFilter(_tag_qorv_confbkp* h, ConfBkpUserInfoPwd* set);
QORVCONF_API int QORVConfbkpUserSkipById(ConfBkpUserInfoPwd* set);
QORVCONF_API int remove_cms_user(ConfBkpUserInfoPwd* set);
/// Leaves the records' names in the handle, for ConfBkpUserNameListGet.
QORVCONF_API int ConfBkpStructUserNameListSet(_tag_qorv_confbkp* h, QORVUSER** records, int count, int sort);
/// Finds a new name wherever a record's name is that of a local user with another uid. The local user gives way,
/// unless it is reserved. The hashes, of which one may be NULL, map old names to new ones.
QORVCONF_API int RenamedUserGet(QORVUSER** records, int count, BRIKSZHASH** localRenames, BRIKSZHASH** restoredRenames);
/// Renames the records, with an event for each when log is 1.
QORVCONF_API void RenameRestoredUsers(QORVUSER** records, int count, BRIKSZHASH* renames, int log);
/// QORVLocalAccountUserSet in batches, with a pause between them. A failed batch does not stop the others.
QORVCONF_API int ConfbkpUserSet(char** oldNames, QORVUSER** records, BRIKUSERSHADOW** shadows, int count,
                                BRIKCMRESULT** collector);

/// Adds each local user whose name the restore would change, with the name that it would end with.
QORVCONF_API int QORVConfbkpUserConflictList(_tag_qorv_confbkp* h, BRIKSZHASH** out);
/// The most users that this system takes, or -1.
QORVCONF_API int user_max_get();
/// 1 when the backup's users would not fit, else 0 or -1. *max is the limit; 0 when it was not needed.
QORVCONF_API int ConfbkpUserLimitCheckV2V3V4(_tag_qorv_confbkp* h, int* max);
/// The same for the current record of a stream without a user database.
QORVCONF_API int ConfbkpUserLimitCheckV1(_tag_qorv_confbkp* h, int* max);
}
