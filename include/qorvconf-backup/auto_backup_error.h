// Why an automatic backup, or the way back from one, failed.
#pragma once

#include <qorvconf-backup/restore.h>

enum AutoBackupError : int {
    kAutoBackupOk = 0,
    kAutoBackupFailed = 1,
    kAutoBackupUnknownFormat = 2,
    kAutoBackupNewerFormat = 3,
    kAutoBackupOtherSystem = 4,
    kAutoBackupNoSuchTask = 5,
    kAutoBackupEmptyPath = 6,
    kAutoBackupNoSpace = 7,
    kAutoBackupExpired = 8,
    kAutoBackupCloudFailed = 9,
    kAutoBackupWrongPassword = 10,
    kAutoBackupInvalidKey = 11,
    kAutoBackupNoAccount = 12,
};

/// The error of the same meaning as a restore task's result.
extern "C" QORVCONF_API AutoBackupError restoreErrToAutoBkpErr(QORV::Backup::ConfigRestore::ErrorCode code);
