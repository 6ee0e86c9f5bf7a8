// The backup handle, which every export, import and list function takes.
//
// A handle is used by one caller at a time. It owns all that its accessors give out, until QORVConfbkpClose.
#pragma once

#include <sys/types.h>

#include <qorv/strings.h>

#include <qorvconf-backup/api.h>

extern "C" {

/// Opens a handle on a working folder; NULL on failure. When dbPath names an existing file, that database is opened
/// and stays in one transaction until the close; otherwise the handle has no database.
QORVCONF_API _tag_qorv_confbkp* QORVConfbkpOpen(const char* dirPath, const char* dbPath);

/// Opens an unpacked backup of the formats 3 to 5. services, which may be NULL, are the routines chosen for a restore.
QORVCONF_API _tag_qorv_confbkp* ConfBkpAllocV3(const char* dir, BRIKSZLIST* services, int overwrite);

/// The routines that a choice stands for, sorted, in a new list that the caller frees; NULL on failure. A choice of
/// accounts brings their quotas, privileges and bandwidth limits along, unless it holds the marker "pure".
QORVCONF_API BRIKSZLIST* ServiceListAlloc(BRIKSZLIST* requested);

/// Opens an unpacked backup of the formats 1 and 2, positioned on its first record (see record_stream.h).
QORVCONF_API _tag_qorv_confbkp* ConfBkpAllocV1V2(const char* dir, int overwrite);

/// Commits what was written and releases the handle. NULL is ignored.
QORVCONF_API void QORVConfbkpClose(_tag_qorv_confbkp* h);

/// Non-zero when the restore replaces what exists on this system.
QORVCONF_API int ConfBkpIsOverwrite(_tag_qorv_confbkp* h);
QORVCONF_API bool ConfBkpHasDb(_tag_qorv_confbkp* h);
/// True when the routine was chosen for this restore.
QORVCONF_API bool ConfBkpIsRstService(_tag_qorv_confbkp* h, const char* name);
/// The working folder. All that lies under it travels in the archive.
QORVCONF_API const char* ConfBkpDirPathGet(_tag_qorv_confbkp* h);
/// The user who runs the restore; NULL outside an import.
QORVCONF_API const char* ConfBkpOpUserGet(_tag_qorv_confbkp* h);
/// The format version that "config_info" states: 0 without that file, -1 when it cannot be read.
QORVCONF_API int ConBkpKfgVersionGet(_tag_qorv_confbkp* h);

/// The backup's names of the accounts restored so far through this handle; NULL when there are none.
QORVCONF_API BRIKSZLIST* ConfBkpUserNameListGet(_tag_qorv_confbkp* h);
QORVCONF_API BRIKSZLIST* ConfBkpGroupNameListGet(_tag_qorv_confbkp* h);
/// Their ids, in the order in which they were restored.
QORVCONF_API int ConfBkpUserIdArrayGet(_tag_qorv_confbkp* h, uid_t** ids, int* count);
QORVCONF_API int ConfBkpGroupIdArrayGet(_tag_qorv_confbkp* h, gid_t** ids, int* count);
/// The name that an account of the backup was restored under: backupName itself unless it was renamed.
QORVCONF_API const char* ConfBkpRestoreUserRenameGet(_tag_qorv_confbkp* h, const char* backupName);
QORVCONF_API const char* ConfBkpRestoreGroupRenameGet(_tag_qorv_confbkp* h, const char* backupName);
/// The restored users and, parallel to them, the privilege words of the oldest format. -1 when there are none.
QORVCONF_API int ConfBkpUserOldAppPrivListGet(_tag_qorv_confbkp* h, BRIKSZLIST** names, unsigned** words);
}
