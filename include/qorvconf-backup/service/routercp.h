// Copies between live files and their mirrors: the file at the absolute path P is mirrored at "zrk" P in the backup.
//
// These functions make no folder. A mirror that is not a plain file or folder of the backup is a failure, and never
// counts as absent. The modules that are built on them are in router.h.
#pragma once

#include <qorvconf-backup/api.h>

/// The bits of a restore mode. Without either, the backup's files are copied back and all others stay.
enum ConfbkpRestoreMode : int {
    kRestoreAndKeep = 0,
    kRestoreExistingOnly = 1,  ///< Only files that exist on this system are copied back.
    kRestoreAndPrune = 2,      ///< Files that the backup lacks are removed.
};

extern "C" {

/// The result of "/bin/cp -f": 0 on success.
QORVCONF_API int QORVConfbkpRouterCpExec(const char* source, const char* destination);
/// Copies a live file to its mirror. Non-zero on failure.
QORVCONF_API int QORVConfbkpRouterCpBackup(const char* livePath, _tag_qorv_confbkp* h);
/// Replaces a live file by its mirror, whole or not at all. -1 also when the backup lacks it.
QORVCONF_API int QORVConfbkpRouterCpRestore(const char* livePath, _tag_qorv_confbkp* h);
/// Removes a live file unless the backup has it. -1 also when neither exists.
QORVCONF_API int QORVConfbkpRouterRmIfNotExist(const char* livePath, _tag_qorv_confbkp* h);

/// Mirrors the files of a folder that BRIKCFileEnumDir lists for the filter and type, up to the first failure.
QORVCONF_API int QORVConfbkpRouterCpBackupFiles(const char* filter, const char* liveFolder, _tag_qorv_confbkp* h,
                                                int type);
/// Restores those files; after one that fails the others are still tried. A backup without the folder's mirror gives
/// -1 and changes nothing.
QORVCONF_API int QORVConfbkpRouterCpRestoreFiles(const char* filter, const char* liveFolder, _tag_qorv_confbkp* h,
                                                 int type, int mode);
}
