// What the sources of ConfigAutoBackup share: its files, its settings and the steps that more than one of them takes.
#pragma once

#include <sys/types.h>

#include <string>

#include <qorv/path.h>

#include <qorvconf-backup/auto_backup.h>

#include "config_autobackup_common.h"
#include "util/owned.h"

namespace confbkp {

inline constexpr char kAutoBackupFolder[] = "/etc/config_backup";
inline constexpr char kLocalBackup[] = "/etc/config_backup/autoconfbkp.kfg";
inline constexpr mode_t kAutoBackupFolderMode = 0755;

/// How the names of a run's temporary files in that folder begin.
inline constexpr char kRunFilePrefix[] = "bkptmp";

/// The keys of the settings.
namespace setting {
inline constexpr char kEnable[] = "enable";
inline constexpr char kEnableOnLogin[] = "enable_on_login";
inline constexpr char kEncMethod[] = "enc_method";
inline constexpr char kAccountId[] = "qorvuid";
inline constexpr char kStatus[] = "status";
inline constexpr char kLastSuccessTime[] = "last_success_time_utc";
inline constexpr char kLastSuccessClock[] = "last_success_time_mono";
inline constexpr char kLastFailTime[] = "last_fail_time";
inline constexpr char kLastCheckTime[] = "last_check_time";
inline constexpr char kLastLocalContent[] = "last_local_content";
inline constexpr char kLastCloudContent[] = "last_cloud_content";
inline constexpr char kLastRequestClock[] = "modify_time";
inline constexpr char kSettleSeconds[] = "apply_check_sec";
inline constexpr char kRestoreWaitSeconds[] = "restore_wait_sec";
inline constexpr char kStatusNote[] = "status_note";
inline constexpr char kCronTimeZone[] = "cron_time_zone";
}  // namespace setting

/// Pass a step's success through, and report kAutoBackupNoSpace when a full disk is why it failed. The second is for a
/// step that has a program write into kAutoBackupFolder.
bool watchSpace(bool succeeded);
bool watchProgramSpace(bool succeeded);

/// A temporary file of the run, in kAutoBackupFolder.
QORV::Backup::ScopedTempFile newRunFile(const char* extension);

/// Adds to what the run's status is to say beside "success" or "fail".
void noteInStatus(const std::string& note);

/// Deletes the folder's regular files whose names begin with the prefix, but for the one to keep.
bool removeFilesByPrefix(const std::string& dir, const std::string& prefix, const std::string& keep = "");

/// Keeps other processes from changing the key file for as long as the descriptor is open. Empty on failure.
FileDescriptor lockKeyFile();

/// Notes the online account in the settings, without saving them. When it is another than before, the private key is
/// left for the next run to wrap anew.
bool dealWithDifferentUid(QORV::Backup::OptionMap& settings, bool& changed);

}  // namespace confbkp
