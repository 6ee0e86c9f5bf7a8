// The locks of the system, and the order in which a process takes them.
//
// Each is an flock(2) on a file that is never replaced while it lives, so the kernel lets go of it when its holder
// dies, however it dies, and every process that opens the path locks the same file. None is ever taken by waiting
// without a bound. A process takes them in this order and never waits for an earlier one while it holds a later one, so
// no two processes can wait on each other; one taken without waiting, as a sweep takes a dead task's lock under the
// run lock, makes nobody wait:
//
//   1. The automatic backup's lock ("confautobkp.lock", the run's lockName): one automatic run at a time. Held for the
//      whole run, the upload included. A scheduled run that finds it held makes no backup, and one asked for at once
//      waits for it within restore_wait_sec, the bound that it shares with its wait for a restore.
//   2. A task's lock (kTaskLockFolder): held by the call that creates, starts or removes the task, for the whole of it,
//      and taken without waiting; a second such call on the same task is refused. A start holds it through its
//      restore.
//   3. The gate (kGateName): exports pass it one at a time, while one takes the run lock and, when it finds no other
//      run, sweeps what dead runs left; never held while an export writes its backup. Waited for up to ten seconds.
//   4. The restore mark (kRestoreMarkName): every restore holds it shared from before it takes the run lock until
//      after it lets go, its import step too, so that an export that meets the run lock held exclusively can tell a
//      restore from a process that runs none. An export looks at it under the gate, for two calls, without waiting.
//   5. The run lock (kRunLockName): a restore holds it exclusively from its start to its end, its import step
//      included; an export holds it shared. Only a run that holds it alone may sweep what dead runs left.
//   6. The record's lock (kRecordLockName): held while a run puts back what a dead restore left. Every export does
//      that under the run lock shared, so two may meet: the second waits, for up to a bound, and then finds the record
//      gone.
//   7. A claim on an unpacked backup (kClaimFolder), held by the process that unpacks it until a task names it, and
//      then until that process removes the task.
//   8. The key file's lock (kKeyLockName): one change of the automatic backup's keys at a time, which takes a second
//      or so; it is waited for up to 10 seconds. Taken alone, or under the automatic backup's lock, never around a wait
//      for the run lock.
#pragma once

namespace confbkp {

/// These name files in the platform's lock folder (Path::createIpcLockFile).
inline constexpr char kRunLockName[] = "qorvconf-backup.lock";
inline constexpr char kGateName[] = "qorvconf-backup.gate";
inline constexpr char kRestoreMarkName[] = "qorvconf-backup.restore";
inline constexpr char kRecordLockName[] = "qorvconf-backup.record";

/// The automatic backup's own lock is the public lockName of its run (qorvconf-backup/auto_backup.h).
inline constexpr char kKeyLockName[] = "confautobkp_keys.lock";

/// Where a running restore keeps its record and what it notes. Root's alone, and kept across a power cut, which empties
/// /run but not what a dead restore left.
inline constexpr char kRestoreRecordFolder[] = "/var/lib/qorvconf-backup";
/// The record of a running restore, written before the restore changes anything and removed when it ends. It is
/// replaced whole at each change, so it is never locked itself: kRecordLockName stands for it.
inline constexpr char kRestoreRecord[] = "/var/lib/qorvconf-backup/restore";
/// The claims on backups that are being unpacked, one file a session.
inline constexpr char kClaimFolder[] = "/var/lib/qorvconf-backup/unpacking";
/// The tasks' locks, one file a task, named by its id and removed with the task.
inline constexpr char kTaskLockFolder[] = "/var/lib/qorvconf-backup/tasks";

}  // namespace confbkp
