// The record of a running restore, which outlives it: the run after a death reads it to put right what was left.
// What changes anything here is called only while the run lock is held (run/run_lock.h), so that nothing it takes
// belongs to a live run; the questions may be asked at any time. run/locks.h names the locks and their order.
#pragma once

#include <string>

#include "run/run_lock.h"
#include "util/answer.h"
#include "util/log.h"

namespace QORV::Backup {
/// The step that begins a restore's imports: the record says so first, for whoever comes after a death with the
/// services stopped. False, with nothing stopped, when either fails.
bool ConfbkpStopAllServices();
/// The step that ends every restore that stopped the services: they start again.
bool ConfbkpStartAllServices();
}  // namespace QORV::Backup

namespace confbkp {
/// For a restore that could not take the lock: logs that another run keeps it out, when that is why, and gives the
/// task's err_code for the refusal.
int restoreRefusal(const RunLock::Taken& refused, Where where = Where());

/// The unpacked backup of a task, which holds password hashes and keys: its session is destroyed, and its folder
/// goes. False, logged, when the folder stays.
[[nodiscard]] bool removeUnpackedBackup(const std::string& root, const std::string& sessionId);

/// Before a restore changes anything: which task runs, and in which working folder.
[[nodiscard]] bool noteRestore(const std::string& taskId, const std::string& root, const std::string& sessionId);
/// What a restore that died left: its services are started again, and its task, its session and its working folder
/// go, unless that task is the one about to run again, which is only finished as failed. What the dead run noted
/// before it changed anything (run/before_restore.h) stays for the run again. False when the services cannot be
/// started; the record then stays for the next run. Runs that find it together put it right once: the others wait
/// for up to a bound (false, logged, when it is passed) and then find it gone.
[[nodiscard]] bool recoverDeadRestore(const std::string& taskToRun = "");
/// Whether a restore runs, or died, and has left its record.
Answer<> hasRestoreRecord();
/// Whether the record names this task, as it does while the task runs, or once it died.
Answer<> isRecordedRestore(const std::string& taskId);
/// While one lives in the import step, the record says that the step runs; it says that the step ended when this goes,
/// however the step ends but by being killed.
class ImportStepMark {
public:
    ImportStepMark();
    ~ImportStepMark();
    ImportStepMark(const ImportStepMark&) = delete;
    ImportStepMark& operator=(const ImportStepMark&) = delete;

    /// False, logged, when the record could not say so: the step must then change nothing.
    explicit operator bool() const { return _isMarked; }

private:
    bool _isMarked;
};

/// At the end of a restore: starts the services that its import step left stopped when it died, and drops the
/// record. What the restore noted (run/before_restore.h) is forgotten only when the step ran to its end: a restore
/// whose step was killed is run again as one that died. False when the services cannot be started, and the record then
/// stays.
bool endRestore();

}  // namespace confbkp
