// What a restore or an export leaves for the run after it when it dies, and how that run puts it right. What changes
// anything here is called only while the run lock is held (util/run_lock.h), so that nothing it takes belongs to a
// live run; the two questions may be asked at any time.
#pragma once

#include <string>
#include <vector>

#include "util/log.h"

namespace QORV::Backup {
/// The step that ends every restore that stopped the services: they start again.
bool ConfbkpStartAllServices();
}  // namespace QORV::Backup

namespace confbkp {

/// For a restore that could not take the lock: logs that another run keeps it out, when errno says so, and gives the
/// task's err_code for the refusal.
int restoreRefusal(Where where = Where());

/// Before a restore changes anything: which task runs, and in which working folder.
[[nodiscard]] bool noteRestore(const std::string& taskId, const std::string& root, const std::string& sessionId);
/// What a restore that died left: its services are started again, its task is finished as failed and its working
/// folder goes, unless that task is the one about to run again. False when the services cannot be started; the
/// record then stays for the next run.
[[nodiscard]] bool recoverDeadRestore(const std::string& taskToRun = "");
/// Whether a restore runs, or died, and has left its record.
bool hasRestoreRecord();
/// Whether the record names this task, as it does while the task runs, or once it died.
bool isRecordedRestore(const std::string& taskId);
/// At the end of a restore: starts the services that its import step left stopped when it died, and drops the
/// record. False when they cannot be started, and the record then stays.
bool endRestore();

/// Every folder in which an export may have made its working folder: each mounted volume's temporary folder, whether
/// it has room now or not, and /tmp.
std::vector<std::string> temporaryRoots();
/// The working folders of exports that died, in any of those, and the archives that they were writing in the
/// target's folder, unless that is empty. Only for a run that holds the lock alone.
void sweepDeadExports(const std::string& targetFolder);

}  // namespace confbkp
