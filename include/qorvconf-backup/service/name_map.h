// From the names that accounts have in a backup to the names that they bear here, once they have been restored.
//
// The way leads through the account's id in the backup. Every text that is handed out is new, and the caller frees it.
// A list loses only the accounts that are not here: a lookup that fails gives -1.
#pragma once

#include <qorv/strings.h>

#include <qorvconf-backup/api.h>

extern "C" {

/// A name that the backup's account table lacks maps to itself. -1 when no local account has the id.
QORVCONF_API int QORVConfbkpUserMapOne(_tag_qorv_confbkp* h, const char* backupName, char** newName);
QORVCONF_API int QORVConfbkpGroupMapOne(_tag_qorv_confbkp* h, const char* backupName, char** newName);
/// Appends the names that map.
QORVCONF_API int QORVConfbkpUserMapList(_tag_qorv_confbkp* h, BRIKSZLIST* backupNames, BRIKSZLIST** newNames);
/// The same for names separated by sep. *names is freed and replaced; after a failure it is "".
QORVCONF_API int QORVConfbkpUserMapSzNames(_tag_qorv_confbkp* h, const char* sep, char** names);

/// Between the names and the decimal uids of this system's users, local or not. What names no user is left out.
QORVCONF_API int ConfBkpUserNameListToSzUids(BRIKSZLIST* names, const char* sep, char** uids);
QORVCONF_API int ConfBkpUidListToUserNameList(BRIKSZLIST* uids, BRIKSZLIST** names);
QORVCONF_API int ConfBkpSzUidsToSzUserNames(const char* uids, const char* sep, char** names);
}
