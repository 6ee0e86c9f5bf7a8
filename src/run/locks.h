// The locks of the system, and the order in which a process takes them.
//
// Each is an flock(2), so the kernel lets go of it when its holder dies, however it dies; none is ever taken by
// waiting without a bound. A process takes them in this order and never takes an earlier one while it holds a later
// one, so no two processes can wait on each other:
//
//   1. The automatic backup's lock ("confautobkp.lock", the run's lockName): one automatic run at a time. Held for the
//      whole run, the upload included. A scheduled run that finds it held makes no backup, and one asked for at once
//      waits for it within restore_wait_sec, the bound that it shares with its wait for a restore.
//   2. The gate (kGateName): exports pass it one at a time, for the moment in which one takes the run lock. Held only
//      while an export takes the run lock, never while it runs.
//   3. The run lock (kRunLockName): a restore holds it exclusively from its start to its end, its import step
//      included; an export holds it shared. Only a run that holds it alone may sweep what dead runs left.
//   4. The restore record (kRestoreRecord), locked exclusively while a run puts back what a dead restore left, so that
//      two exports that find it together do that once.
//   5. A claim on an unpacked backup (kClaimFolder), held by the process that unpacks it until a task names it.
//   6. The key file's lock (kKeyLockName): one change of the automatic backup's keys at a time, which takes a second
//      or so; it is waited for up to 10 seconds. Taken alone, or under the automatic backup's lock, never around a wait
//      for the run lock.
#pragma once

namespace confbkp {

/// Both name a file in the platform's lock folder (Path::createIpcLockFile).
inline constexpr char kRunLockName[] = "qorvconf-backup.lock";
inline constexpr char kGateName[] = "qorvconf-backup.gate";

/// The automatic backup's own lock is the public lockName of its run (qorvconf-backup/auto_backup.h).
inline constexpr char kKeyLockName[] = "confautobkp_keys.lock";

/// Where a running restore keeps its record and what it notes. Root's alone, and kept across a power cut, which empties
/// /run but not what a dead restore left.
inline constexpr char kRestoreRecordFolder[] = "/var/lib/qorvconf-backup";
/// The record of a running restore, written before the restore changes anything and removed when it ends.
inline constexpr char kRestoreRecord[] = "/var/lib/qorvconf-backup/restore";
/// The claims on backups that are being unpacked, one file a session.
inline constexpr char kClaimFolder[] = "/var/lib/qorvconf-backup/unpacking";

}  // namespace confbkp
