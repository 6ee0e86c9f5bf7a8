// The routine "group": the local groups, with their members and delegated rights. Restore the users first.
//
// A function that has a twin in user.h follows that twin's rules. An array of records comes from malloc: its owner
// passes each record to QORVConfbkpGroupDestory and then frees it.
#pragma once

#include <cstdint>

#include <qorv/group.h>

#include <qorvconf-backup/api.h>

/// One group of a backup.
struct ConfbkpGroupConf {
    uint32_t gid;
    char* name;
    char* description;
    BRIKSZLIST* members;
};

extern "C" {

QORVCONF_API int QORVConfbkpGroupExport(_tag_qorv_confbkp* h);
QORVCONF_API int QORVConfbkpGroupImport(_tag_qorv_confbkp* h);
QORVCONF_API int QORVSysbkpGroupImport(_tag_qorv_confbkp* h);

QORVCONF_API int QORVConfbkpGroupEnum(_tag_qorv_confbkp* h, BRIKSZLIST** names);
/// A group that the backup lacks is no failure: its name stays NULL. The record comes from malloc, and the caller
/// passes it to Destory whatever the outcome.
QORVCONF_API int QORVConfbkpGroupQuery(_tag_qorv_confbkp* h, const char* name, ConfbkpGroupConf* out);
/// Frees the record itself too. NULL is ignored.
QORVCONF_API void QORVConfbkpGroupDestory(ConfbkpGroupConf* rec);
QORVCONF_API int ConfBkpGetGidByName(_tag_qorv_confbkp* h, const char* name, gid_t* gid);
/// The backup's groups with gid and name only.
QORVCONF_API int ConfGroupAlloc(_tag_qorv_confbkp* h, ConfbkpGroupConf*** records, int* count);
/// The groups of the current record of an old stream.
QORVCONF_API int ConfGroupAllocV1(_tag_qorv_confbkp* h, ConfbkpGroupConf*** records, int* count);

/// Restores the records under their gids, releasing those that it skips. Gid 100 takes the description only.
QORVCONF_API int ConfBkpGroupImportById(_tag_qorv_confbkp* h, ConfbkpGroupConf** records, int* count);
/// Releases the records whose gid exists on this system, and closes the gaps.
QORVCONF_API int QORVConfbkpGroupSkipById(ConfbkpGroupConf** records, int* count);
QORVCONF_API int RenamedGroupGet(ConfbkpGroupConf** records, int count, BRIKSZHASH** localRenames,
                                 BRIKSZHASH** restoredRenames);
QORVCONF_API void RenameRestoredGroups(ConfbkpGroupConf** records, int count, BRIKSZHASH* renames, int log);
/// Gives the local group oldName the record's name and members; NULL makes a new group.
QORVCONF_API int QorvGroupSetByConf(const char* oldName, ConfbkpGroupConf* rec);
/// Makes the record's members fit to be the administrators: with "admin", without unknown users, and with the domain
/// and LDAP users of currentAdmins, which may be NULL. -1 when one of them cannot be looked up.
QORVCONF_API int admin_group_default_member_set(QORVGROUP* currentAdmins, ConfbkpGroupConf* rec);

QORVCONF_API int QORVConfbkpGroupConflictList(_tag_qorv_confbkp* h, BRIKSZHASH** out);
/// 1 when the user would not be an administrator once that record is restored, else 0 or -1. It changes the record.
QORVCONF_API int ConfbkpGroupNotAdmin(ConfbkpGroupConf* administrators, const char* user);
/// The same for a backup database, and for the current record of an old stream. 0 without overwrite.
QORVCONF_API int QORVConfbkpGroupNotAdminV3(_tag_qorv_confbkp* h, const char* user);
QORVCONF_API int QORVConfbkpGroupNotAdminV2(_tag_qorv_confbkp* h, const char* user);
QORVCONF_API int group_max_get();
/// How many groups may still be added, or -1.
QORVCONF_API int IMCIGroupGetLimit();
QORVCONF_API int ConfbkpGroupLimitCheckV2V3V4(_tag_qorv_confbkp* h, int* max);
QORVCONF_API int ConfbkpGroupLimitCheckV1(_tag_qorv_confbkp* h, int* max);
}
