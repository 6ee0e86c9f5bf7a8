// What a restore or an export leaves for the run after it when it dies, and how that run puts it right. What changes
// anything here is called only while the run lock is held (util/run_lock.h), so that nothing it takes belongs to a
// live run; the questions may be asked at any time. util/locks.h names the locks and their order.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "util/log.h"
#include "util/owned.h"

namespace QORV::Backup {
/// The step that begins a restore's imports: the record says so first, for whoever comes after a death with the
/// services stopped. False, with nothing stopped, when either fails.
bool ConfbkpStopAllServices();
/// The step that ends every restore that stopped the services: they start again.
bool ConfbkpStartAllServices();
}  // namespace QORV::Backup

namespace confbkp {

/// How an export's working folder is named: the prefix, then six letters or digits.
inline constexpr char kWorkingPrefix[] = "confbkp_";
inline constexpr char kRandomPart[] = "XXXXXX";

/// For a restore that could not take the lock: logs that another run keeps it out, when errno says so, and gives the
/// task's err_code for the refusal.
int restoreRefusal(Where where = Where());

/// The unpacked backup of a task, which holds password hashes and keys: its session is destroyed, and its folder
/// goes. False, logged, when the folder stays.
[[nodiscard]] bool removeUnpackedBackup(const std::string& root, const std::string& sessionId);

/// Before a restore changes anything: which task runs, and in which working folder.
[[nodiscard]] bool noteRestore(const std::string& taskId, const std::string& root, const std::string& sessionId);
/// What a restore that died left: its services are started again, and its task, its session and its working folder
/// go, unless that task is the one about to run again, which is only finished as failed. What the dead run noted
/// before it changed anything (util/before_restore.h) stays for the run again. False when the services cannot be
/// started; the record then stays for the next run.
[[nodiscard]] bool recoverDeadRestore(const std::string& taskToRun = "");
/// Whether a restore runs, or died, and has left its record.
bool hasRestoreRecord();
/// Whether the record names this task, as it does while the task runs, or once it died.
bool isRecordedRestore(const std::string& taskId);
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
/// record. What the restore noted (util/before_restore.h) is forgotten only when the step ran to its end: a restore
/// whose step was killed is run again as one that died. False when the services cannot be started, and the record then
/// stays.
bool endRestore();

/// Every folder in which an export may have made its working folder: each mounted volume's temporary folder, whether
/// it has room now or not, and /tmp.
std::vector<std::string> temporaryRoots();
/// The working folders of exports that died, in any of those, and the archives that they were writing in the
/// target's folder, unless that is empty. Only for a run that holds the lock alone.
void sweepDeadExports(const std::string& targetFolder);
/// All that runs which died left and no live run can own: the exports' leftovers as sweepDeadExports sweeps them,
/// the working copies that an import step left beside the settings, and the unpacked backups whose claims no live
/// process holds (see UnpackClaim), but taskToRun's. Only for a run that holds the lock alone. Each kind is logged in
/// one line, with a count.
void sweepDeadRuns(const std::string& targetFolder, const std::string& taskToRun = "");

/// A claim on a task's unpacked backup, which holds password hashes and keys. It is made before the backup is
/// unpacked and held by the process that made the task until that process removes the task, or dies: a sweep then
/// removes the backup, with the task when it is finished. A task that waits to be started by another process keeps
/// its backup until its session expires.
class UnpackClaim {
public:
    /// Nothing, logged, when no claim can be made.
    static std::optional<UnpackClaim> make();
    UnpackClaim(UnpackClaim&&) noexcept = default;
    UnpackClaim& operator=(UnpackClaim&&) noexcept = default;
    /// The claim goes with it: the backup is then gone.
    ~UnpackClaim();

    /// Which task and session it is, once the session is made.
    [[nodiscard]] bool name(const std::string& taskId, const std::string& sessionId, const std::string& root);

private:
    UnpackClaim(std::string path, FileDescriptor fd) : _path(std::move(path)), _fd(std::move(fd)) {}

    std::string _path;
    FileDescriptor _fd;
};

/// Holds a task's claim in this process until the task is removed here.
void keepClaim(const std::string& taskId, UnpackClaim claim);
/// Lets go of the task's claim, if this process holds it.
void dropClaim(const std::string& taskId);

/// While one lives, SIGTERM, SIGINT and SIGHUP ask the import step to stop at the next step's boundary in place of
/// ending it; whatever the process did on them before comes back after.
class StopOnSignals {
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    struct sigaction _before[3] = {};
};

/// Whether the import step has been asked to stop: by a signal of its own, or by its caller passing one on.
bool isStopAsked();

/// For the caller of an import step, while one lives: SIGTERM, SIGINT and SIGHUP, unless ignored, are passed on to the
/// step, which stops at its next boundary, and this process goes on until the restore has ended. The last signal
/// that came is raised again at the end, where what the process did on it before applies.
class PassSignalsOn {
public:
    PassSignalsOn();
    ~PassSignalsOn();
    PassSignalsOn(const PassSignalsOn&) = delete;
    PassSignalsOn& operator=(const PassSignalsOn&) = delete;

private:
    struct sigaction _before[3] = {};
    bool _isHandled[3] = {};
};

}  // namespace confbkp
