// Restores and exports that meet, or die at any moment: the appliance afterwards is one that a clean run gives.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <future>

#include <qorv/systemd.h>
#include <standin/store.h>

#include <qorvconf-backup/backup.h>
#include <qorvconf-backup/restore_status.h>

#include "support/old_stream.h"
#include "system/death.h"

namespace fs = std::filesystem;
using QORV::Backup::ConfigBackup;
using standin::holdCall;

namespace {

constexpr char kTarget[] = "/volume1/backups/config.kfg";
constexpr char kWorkingFolders[] = "/volume1/@tmp";
constexpr char kRecord[] = "/var/lib/qorvconf-backup/restore";
constexpr char kRecovery[] = "ended before it was over; putting back what it left";

Json::Value propertiesOf(const std::string& taskId) {
    const std::unique_ptr<HVN::Task> task(ConfigRestore::taskGet(taskId.c_str()));
    return task ? task->getProperties() : Json::Value();
}

Texts leftIn(const std::string& folder, const std::string& prefix) {
    Texts names = namesIn(folder);
    std::erase_if(names, [&](const std::string& name) { return !name.starts_with(prefix); });
    return names;
}

enum class Kind { Export, Restore };

struct Moment {
    const char* name;
    Kind kind;
    const char* heldCall;  ///< Empty: the export dies while tar writes its archive.
    const char* argument;
    int restores;  ///< How many clean restores the appliance then equals, once the same restore has run again.
};

void PrintTo(const Moment& moment, std::ostream* out) {
    *out << moment.name;
}

const Moment kMoments[] = {
    {"ExportEarly", Kind::Export, "BRIKCFileTouch", "", 0},
    {"ExportMiddle", Kind::Export, "QORVAFPDisconnectQuickGet", "", 0},
    {"ExportLate", Kind::Export, "", "", 0},
    // Its record says that it stops the services, which it has not begun to do.
    {"RestoreEarly", Kind::Restore, "QORVSystemdIsolateTarget", "", 1},
    // Past the shared folders, with the services stopped: what the dead run made is made again, not kept.
    {"RestoreMiddle", Kind::Restore, "QORVAFPDisconnectQuickSet", "", 1},
    // Every service imported, and about to start again.
    {"RestoreLate", Kind::Restore, "QORVSystemdIsolateToDefaultTarget", "", 1},
};

struct Death : testing::TestWithParam<Moment> {};

INSTANTIATE_TEST_SUITE_P(Moments, Death, testing::ValuesIn(kMoments),
                         [](const auto& moment) { return std::string(moment.param.name); });

void dieAt(const Moment& moment, const std::function<bool()>& body) {
    if (*moment.heldCall) {
        holdCall(moment.heldCall, moment.argument);
    }
    standin::startJournal();
    OwnProcess run(body);
    const std::string staged = std::string(".confbkp_archive_");
    ASSERT_TRUE(eventually([&] {
        return *moment.heldCall ? !callsOf({moment.heldCall}).empty()
                                : !leftIn(fs::path(kTarget).parent_path(), staged).empty();
    }));
    run.kill();
    releaseCall(moment.heldCall);
    ASSERT_TRUE(eventually([] { return isLockFree(); }));
}

// The id of the task whose restore of the archive dies at the moment.
std::string taskOfRestoreDyingAt(const Moment& moment, const std::string& archive) {
    const std::string note = newFolder() + "/task";
    dieAt(moment, [&] {
        const RestoreTask task(archive);
        writeFile(note, task.id);
        return restoreEverything(task).result == ConfigRestore::kOk;
    });
    return contentOf(note);
}

TEST_P(Death, LosesNothingAndLeavesNothing) {
    const Moment& moment = GetParam();
    const Restored& clean = restored();
    if (moment.kind == Kind::Export) {
        becomeSampleAppliance();
        ASSERT_TRUE(ConfigBackup::exportKfg(kTarget));
        const std::string earlier = contentOf(kTarget);
        dieAt(moment, [] { return ConfigBackup::exportKfg(kTarget); });
        EXPECT_TRUE(contentOf(kTarget) == earlier) << "the earlier archive stays";
        const bool isPacking = !*moment.heldCall;
        EXPECT_THAT(
            leftIn(isPacking ? "/volume1/backups" : kWorkingFolders, isPacking ? ".confbkp_archive_" : "confbkp_"),
            testing::SizeIs(1));

        ASSERT_TRUE(ConfigBackup::exportKfg(kTarget));
        EXPECT_EQ(differencesOf(configuration(), contentsOfArchive(kTarget).value_or(Texts())), "");
        EXPECT_THAT(systemLog(), HasSubstr("which an export that did not end left"));
    } else {
        becomeFactoryAppliance();
        const std::string deadTask = taskOfRestoreDyingAt(moment, clean.archive);
        const std::string deadRoot = propertiesOf(deadTask)["root"].asString();
        ASSERT_TRUE(fs::exists(deadRoot));

        // A restore runs alone, so it also sweeps what an export that died left.
        writeFile(std::string(kWorkingFolders) + "/confbkp_ab12CD/ConfigBkp/_Qorv_ConfBkp.db", "hashes");
        const RestoreOutcome again = restoreEverything(RestoreTask(clean.archive));
        EXPECT_EQ(again.result, ConfigRestore::kOk) << systemLog();
        EXPECT_EQ(activeUnits(), clean.units);
        EXPECT_EQ(differencesOf(moment.restores == 1 ? clean.once : clean.twice, configuration()), "");
        EXPECT_FALSE(fs::exists(deadRoot));
        EXPECT_FALSE(isTask(deadTask)) << "no caller is left to remove it";
        EXPECT_THAT(systemLog(), HasSubstr("ended before it was over"));
    }
    EXPECT_THAT(leftIn(kWorkingFolders, "confbkp_"), IsEmpty());
    EXPECT_THAT(leftIn("/volume1/backups", ".confbkp_"), IsEmpty());
}

// A power cut empties /run, and the system starts its services by itself; the dead restore's task and working folder
// are still put right by the next run.
TEST(PowerCut, DuringARestoreLeavesNoWorkingFolder) {
    const Restored& clean = restored();
    becomeFactoryAppliance();
    const std::string deadTask = taskOfRestoreDyingAt(kMoments[4], clean.archive);
    const std::string deadRoot = propertiesOf(deadTask)["root"].asString();
    ASSERT_TRUE(fs::exists(deadRoot));
    for (const auto& entry : fs::directory_iterator("/run")) {
        fs::remove_all(entry.path());
    }
    ASSERT_TRUE(QORVSystemdIsolateToDefaultTarget());

    ASSERT_TRUE(ConfigBackup::exportKfg(kTarget));
    EXPECT_FALSE(fs::exists(deadRoot));
    EXPECT_FALSE(isTask(deadTask));
    EXPECT_THAT(leftIn(kWorkingFolders, "confbkp_"), IsEmpty());
}

// A restore holds the lock from its start to its end; whatever else asks for it meanwhile is refused at once.
TEST(Meeting, ARunningRestoreKeepsOutAnotherRestoreAndAnExport) {
    const Restored& clean = restored();
    becomeFactoryAppliance();
    ASSERT_TRUE(ConfigBackup::exportKfg(kTarget));
    const std::string earlier = contentOf(kTarget);
    const RestoreTask first(clean.archive);
    const RestoreTask second(clean.archive);
    holdCall("QORVAFPDisconnectQuickSet");
    standin::startJournal();
    auto running = std::async(std::launch::async, [&] { return restoreEverything(first); });
    ASSERT_TRUE(eventually([] { return !callsOf({"QORVAFPDisconnectQuickSet"}).empty(); }));

    const RestoreOutcome refused = restore(second, {.services = {"afp", "user"}});
    EXPECT_EQ(refused.result, ConfigRestore::kFailed);
    EXPECT_EQ(refused.errCode, QORV::Backup::RestoreStatus::kRestoreRunning);
    EXPECT_THAT(systemLog(), HasSubstr("A restore or an export of the configuration is running"));
    EXPECT_FALSE(ConfigBackup::exportKfg(kTarget));
    EXPECT_THAT(systemLog(), HasSubstr("A restore of the configuration is running, so the export is refused"));
    const CommandResult restoreCommand = shell("qorv-manage restore " + clean.archive + " afp");
    EXPECT_EQ(restoreCommand.status, 1);
    EXPECT_THAT(restoreCommand.err, HasSubstr("another restore or an export is running, so nothing was changed"));
    const CommandResult exportCommand = shell(std::string("qorv-manage export ") + kTarget);
    EXPECT_EQ(exportCommand.status, 1);
    EXPECT_THAT(exportCommand.err, HasSubstr("a restore is running, so no backup was written"));
    EXPECT_TRUE(contentOf(kTarget) == earlier) << "the earlier archive stays";
    EXPECT_THAT(leftIn(kWorkingFolders, "confbkp_"), IsEmpty());

    releaseCall("QORVAFPDisconnectQuickSet");
    EXPECT_EQ(running.get().result, ConfigRestore::kOk);
    EXPECT_THAT(events(), testing::Contains("1 0x12100044").Times(1)) << "only the first restore began";
    EXPECT_EQ(differencesOf(clean.once, configuration()), "");
}

// The import step holds the lock that its caller handed down, also once the caller is gone.
TEST(Meeting, TheImportStepKeepsTheLockWhenItsCallerDies) {
    const Restored& clean = restored();
    becomeFactoryAppliance();
    holdCall("QORVAFPDisconnectQuickSet");
    standin::startJournal();
    OwnProcess run([&] { return restoreEverything(RestoreTask(clean.archive)).result == ConfigRestore::kOk; });
    ASSERT_TRUE(eventually([] { return !callsOf({"QORVAFPDisconnectQuickSet"}).empty(); }));
    run.killCaller();

    EXPECT_EQ(restore(clean.archive, {.services = {"afp"}}).result, ConfigRestore::kFailed);
    EXPECT_FALSE(ConfigBackup::exportKfg(kTarget));
    releaseCall("QORVAFPDisconnectQuickSet");
    ASSERT_TRUE(eventually([] { return isLockFree(); }));

    EXPECT_EQ(restoreEverything(RestoreTask(clean.archive)).result, ConfigRestore::kOk);
    EXPECT_EQ(activeUnits(), clean.units);
    EXPECT_EQ(differencesOf(clean.twice, configuration()), "");
}

// The lock of that name, held exclusively by a process of its own, which no run inherits.
class HeldLock {
public:
    explicit HeldLock(const std::string& name)
        : _holder([name] {
              const int fd = open(("/run/lock/" + name).c_str(), O_RDONLY | O_CREAT, 0644);
              if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
                  pause();
              }
              return false;
          }) {
        EXPECT_TRUE(eventually([&] { return !isLockFree(name); }));
    }

private:
    OwnProcess _holder;
};

// A whole restore of the archive in a process of its own, held at the first call of the function. The test learns its
// task's id from a note.
struct HeldRestore {
    HeldRestore(const std::string& archive, const char* call) {
        holdCall(call);
        standin::startJournal();
        run.emplace([this, archive] {
            const RestoreTask task(archive);
            writeFile(note, task.id);
            return restoreEverything(task).result == ConfigRestore::kOk;
        });
        EXPECT_TRUE(eventually([call] { return !callsOf({call}).empty(); }));
    }

    std::string task() const { return contentOf(note); }

    std::string note = newFolder() + "/task";
    std::optional<OwnProcess> run;
};

// The caller that handed the lock down may die and the step live on: the step then needs its backup to its end.
TEST(Meeting, ATaskIsNotRemovedWhileItsRestoreRuns) {
    const Restored& clean = restored();
    becomeFactoryAppliance();
    HeldRestore held(clean.archive, "QORVAFPDisconnectQuickSet");
    held.run->killCaller();
    const std::string task = held.task();
    const std::string root = propertiesOf(task)["root"].asString();

    EXPECT_EQ(ConfigRestore::taskRemove(task), ConfigRestore::kFailed);
    EXPECT_THAT(systemLog(), HasSubstr("is running, so the task is not removed"));
    EXPECT_TRUE(fs::exists(root));
    releaseCall("QORVAFPDisconnectQuickSet");
    ASSERT_TRUE(eventually([] { return isLockFree(); }));
    EXPECT_TRUE(propertiesOf(task)["failed_services"].empty()) << "the step did all";
    EXPECT_EQ(ConfigRestore::taskRemove(task), ConfigRestore::kOk);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(activeUnits(), clean.units);
    EXPECT_EQ(differencesOf(clean.once, configuration()), "");
}

struct Signal {
    const char* name;
    int number;
    bool toCaller;  ///< Else to the import step alone.
};

void PrintTo(const Signal& signal, std::ostream* out) {
    *out << signal.name;
}

struct Stop : testing::TestWithParam<Signal> {};

INSTANTIATE_TEST_SUITE_P(Signals, Stop,
                         testing::Values(Signal{"TermToTheCaller", SIGTERM, true},
                                         Signal{"IntToTheImportStep", SIGINT, false},
                                         Signal{"HupToTheCaller", SIGHUP, true}),
                         [](const auto& signal) { return std::string(signal.param.name); });

// A service manager's stop ends a restore at a step's boundary with the services running, not as a kill would.
TEST_P(Stop, EndsTheRestoreAtAStepsBoundaryWithTheServicesRunning) {
    const Signal& signal = GetParam();
    const Restored& clean = restored();
    becomeFactoryAppliance();
    HeldRestore held(clean.archive, "QORVAFPDisconnectQuickSet");
    OwnProcess& run = *held.run;
    const pid_t step = importStep();
    ASSERT_GT(step, 0);
    ::kill(signal.toCaller ? run.pid() : step, signal.number);
    // The caller passes it on as soon as it comes; the step meets it at the next boundary.
    if (signal.toCaller) {
        ASSERT_TRUE(eventually([] { return fs::exists("/var/lib/qorvconf-backup/stop"); }));
    }
    releaseCall("QORVAFPDisconnectQuickSet");
    const int status = run.wait();

    if (signal.toCaller) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal.number) << "ends as it was asked, afterwards";
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == EXIT_FAILURE);
    }
    EXPECT_TRUE(isLockFree());
    EXPECT_THAT(callsOf({"QORVSystemdIsolateTarget", "QORVSystemdIsolateToDefaultTarget"}),
                ElementsAre(HasSubstr("IsolateTarget"), HasSubstr("IsolateToDefaultTarget")))
        << "the services run again";
    EXPECT_FALSE(fs::exists("/var/lib/qorvconf-backup/restore"));
    EXPECT_NE(differencesOf(clean.once, configuration()), "") << "no service after the boundary";
    EXPECT_THAT(systemLog(), HasSubstr("The restore was asked to stop"));
    const std::string task = held.task();
    if (!signal.toCaller) {
        EXPECT_FALSE(isTask(task)) << "its caller removed it";
    }

    EXPECT_EQ(restoreEverything(RestoreTask(clean.archive)).result, ConfigRestore::kOk);
    EXPECT_EQ(activeUnits(), clean.units);
    EXPECT_EQ(differencesOf(clean.twice, configuration()), "");
    EXPECT_FALSE(isTask(task));
}

// What dead runs left where no live run works: a run that is alone sweeps it, and says so in a line for each kind.
TEST(Sweep, ARunAloneSweepsWhatDeadRunsLeftInALineForEachKind) {
    const Restored& clean = restored();
    becomeFactoryAppliance();
    for (const char* name : {"confbkp_a1B2c3", "confbkp_d4E5f6", "confbkp_g7H8i9"}) {
        writeFile(std::string(kWorkingFolders) + '/' + name + "/ConfigBkp/_Qorv_ConfBkp.db", "hashes");
    }
    const Texts copies = {"/etc/snmp/.confbkp_Ab12Cd", "/usr/qorv/etc/.confbkp_Ef34Gh",
                          "/usr/qorv/etc/notification/.confbkp_Ij56Kl"};
    const Texts others = {"/etc/snmp/.confbkp_notmade", "/etc/config_backup/.confbkp_Mn78Op"};
    for (const Texts& paths : {copies, others}) {
        for (const std::string& path : paths) {
            fs::create_directories(fs::path(path).parent_path());
            ASSERT_TRUE(writeFile(path, "community"));
        }
    }
    // A caller killed between its restore's end and the task's removal, and a task creation killed while it unpacks.
    const std::string note = newFolder() + "/task";
    OwnProcess restoring([&] {
        const RestoreTask task(clean.archive);
        const bool isRestored = restore(task, {.services = {"afp"}}).result == ConfigRestore::kOk;
        writeFile(note, task.id);
        pause();
        return isRestored;
    });
    ASSERT_TRUE(eventually([&] { return fs::exists(note); }));
    restoring.kill();
    const std::string finished = contentOf(note);
    ASSERT_TRUE(isTask(finished));
    holdCall("QORVFileCopy");
    standin::startJournal();
    OwnProcess unpacking([] { return RestoreTask(folderWithStream(streamOf(""))).creation == ConfigRestore::kOk; });
    ASSERT_TRUE(eventually([] { return !callsOf({"QORVFileCopy"}).empty(); }));
    unpacking.kill();
    releaseCall("QORVFileCopy");
    ASSERT_THAT(standin::Table("sessions").keys(), testing::SizeIs(2));
    std::string waitingId;
    ASSERT_EQ(ConfigRestore::taskCreate(clean.archive, waitingId), ConfigRestore::kOk);

    ASSERT_TRUE(ConfigBackup::exportKfg(kTarget));
    EXPECT_THAT(leftIn(kWorkingFolders, "confbkp_"), IsEmpty());
    for (const std::string& path : copies) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    for (const std::string& path : others) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    EXPECT_FALSE(isTask(finished));
    EXPECT_TRUE(isTask(waitingId)) << "a live caller's task stays";
    EXPECT_THAT(standin::Table("sessions").keys(), testing::SizeIs(1));
    const std::string log = systemLog();
    EXPECT_THAT(log, HasSubstr("Removed [3] working folders and archives"));
    EXPECT_THAT(log, HasSubstr("Removed [3] working copies beside the settings"));
    EXPECT_THAT(log, HasSubstr("Removed [2] unpacked backups"));
    EXPECT_EQ(ConfigRestore::taskRemove(waitingId), ConfigRestore::kOk);
    EXPECT_THAT(standin::Table("sessions").keys(), IsEmpty());
}

// Exports pass the gate one at a time, and none waits for it without a bound; a holder that is no restore is named.
TEST(Meeting, AnExportIsRefusedByAnyHolderWithItsCause) {
    becomeSampleAppliance();
    ASSERT_TRUE(ConfigBackup::exportKfg(kTarget));
    const std::string earlier = contentOf(kTarget);
    {
        const HeldLock gate("qorvconf-backup.gate");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ConfigBackup::exportKfg(kTarget));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_THAT(systemLog(), HasSubstr("has held [qorvconf-backup.gate] for more than 10 seconds"));
    }
    {
        const HeldLock other("qorvconf-backup.lock");
        errno = 0;
        EXPECT_FALSE(ConfigBackup::exportKfg(kTarget));
        EXPECT_NE(errno, EBUSY) << "no restore refused it";
        EXPECT_THAT(systemLog(), HasSubstr("A process that runs no restore holds [qorvconf-backup.lock] exclusively"));
        EXPECT_THAT(systemLog(), Not(HasSubstr("A restore of the configuration is running")));
    }
    EXPECT_TRUE(contentOf(kTarget) == earlier) << "the earlier archive stays";
    EXPECT_TRUE(ConfigBackup::exportKfg(kTarget));
}

// The record of a restore that died with the services stopped, and whose task is gone.
void leaveDeadRestore() {
    fs::create_directories(fs::path(kRecord).parent_path());
    ASSERT_TRUE(writeFile(kRecord, R"({"task": "confbkp_restore_dead", "stopped": "config-restore.target"})"));
    ASSERT_TRUE(QORVSystemdIsolateTarget("config-restore.target", nullptr));
}

size_t timesIn(const std::string& text, const std::string& part) {
    size_t times = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++times;
    }
    return times;
}

bool isHeldIn(const char* call, const char* argument) {
    return std::ranges::any_of(callsOf({call}),
                               [&](const std::string& seen) { return seen.find(argument) != seen.npos; });
}

bool isFinished(const std::string& taskId) {
    return HVN::Task(QORV::Backup::kRestoreTaskOwner, taskId).isFinished();
}

// Exports hold the run lock shared, so two may find the same dead restore: it is put right once.
TEST(Meeting, TwoExportsThatMeetADeadRestorePutItRightOnce) {
    becomeSampleAppliance();
    const Texts running = activeUnits();
    leaveDeadRestore();
    // The first is held once it has started the services and rewritten the record, before the record goes.
    holdCall("TaskUtil::checkTaskExists");
    standin::sleepForReal(true);
    standin::startJournal();
    OwnProcess first([] { return ConfigBackup::exportKfg(kTarget); });
    ASSERT_TRUE(eventually([] { return !callsOf({"TaskUtil::checkTaskExists"}).empty(); }));
    OwnProcess second([] { return ConfigBackup::exportKfg("/volume1/backups/second.kfg"); });
    // The second waits for the first; had it locked the rewritten record, it would be putting it right too.
    ASSERT_TRUE(eventually([] { return callsOf({"TaskUtil::checkTaskExists", "BRIKCSleep"}).size() >= 2; }));
    releaseCall("TaskUtil::checkTaskExists");
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
    standin::sleepForReal(false);

    EXPECT_EQ(timesIn(systemLog(), kRecovery), 1U) << systemLog();
    EXPECT_FALSE(fs::exists(kRecord));
    EXPECT_EQ(activeUnits(), running);
}

// An export that meets another one putting a dead restore right waits for it, but only up to a bound.
TEST(Meeting, AnExportWaitsForAnotherThatPutsADeadRestoreRightUpToABound) {
    becomeSampleAppliance();
    const Texts running = activeUnits();
    leaveDeadRestore();
    {
        const HeldLock recovering("qorvconf-backup.record");
        standin::startJournal();
        EXPECT_FALSE(ConfigBackup::exportKfg(kTarget));
        double waited = 0;
        for (const standin::JournalEntry& entry : standin::journal()) {
            waited += entry.name == "BRIKCSleep" ? std::stod(entry.arguments.at(0)) : 0;
        }
        EXPECT_NEAR(waited, 300, 1);
        EXPECT_THAT(systemLog(), HasSubstr("has held [qorvconf-backup.record] for more than 300 seconds"));
        EXPECT_TRUE(fs::exists(kRecord)) << "kept for the next run";
        EXPECT_FALSE(fs::exists(kTarget));
    }
    EXPECT_TRUE(ConfigBackup::exportKfg(kTarget));
    EXPECT_FALSE(fs::exists(kRecord));
    EXPECT_EQ(activeUnits(), running);
}

// Once a start has begun, neither a removal nor a second start from another caller touches the task: not before the
// start takes the run lock, nor before it writes its record; and an export meeting it then knows it for a restore.
TEST(Meeting, FromTheMomentItsStartBeginsATaskIsNeitherRemovedNorStartedAgain) {
    const Restored& clean = restored();
    becomeFactoryAppliance();
    const RestoreTask task(clean.archive);
    const std::string root = task.properties()["root"].asString();
    const auto isLeftAlone = [&] {
        EXPECT_EQ(ConfigRestore::taskRemove(task.id), ConfigRestore::kFailed);
        EXPECT_EQ(ConfigRestore::taskStart(task.id.c_str(), "admin", nullptr, nullptr, false, false, true),
                  ConfigRestore::kFailed);
        EXPECT_TRUE(fs::exists(root));
        EXPECT_FALSE(task.properties().isMember("err_code"));
        EXPECT_FALSE(isFinished(task.id));
    };
    holdCall("Path::createIpcLockFile", "qorvconf-backup.restore");
    standin::startJournal();
    OwnProcess starting([&] { return restoreEverything(task).result == ConfigRestore::kOk; });
    ASSERT_TRUE(eventually([] { return isHeldIn("Path::createIpcLockFile", "qorvconf-backup.restore"); }));
    isLeftAlone();

    holdCall("TimedSession::load");
    standin::startJournal();
    releaseCall("Path::createIpcLockFile");
    ASSERT_TRUE(eventually([] { return !callsOf({"TimedSession::load"}).empty(); }));
    ASSERT_FALSE(isLockFree());
    ASSERT_FALSE(fs::exists(kRecord));
    isLeftAlone();
    EXPECT_FALSE(ConfigBackup::exportKfg(kTarget));
    EXPECT_THAT(systemLog(), HasSubstr("A restore of the configuration is running, so the export is refused"));
    EXPECT_THAT(systemLog(), Not(HasSubstr("A process that runs no restore holds")));
    EXPECT_THAT(systemLog(), HasSubstr("is being created or started by another call, so it is not removed"));

    releaseCall("TimedSession::load");
    EXPECT_EQ(starting.wait(), 0);
    EXPECT_EQ(ConfigRestore::taskRemove(task.id), ConfigRestore::kOk);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(differencesOf(clean.once, configuration()), "");
}

// A task is not removed while it is made: its backup, which the maker goes on unpacking, would go.
TEST(Meeting, ATaskIsNotRemovedWhileItIsMade) {
    becomeFactoryAppliance();
    holdCall("QORVFileCopy");
    standin::startJournal();
    OwnProcess maker([] {
        const RestoreTask task(folderWithStream(streamOf("")));
        return task.creation == ConfigRestore::kOk && isTask(task.id);
    });
    ASSERT_TRUE(eventually([] { return !callsOf({"QORVFileCopy"}).empty(); }));
    const Texts tasks = standin::Table("tasks").keys();
    ASSERT_THAT(tasks, testing::SizeIs(1));
    const std::string id = tasks[0].substr(tasks[0].find(':') + 1);

    EXPECT_EQ(ConfigRestore::taskRemove(id), ConfigRestore::kFailed);
    EXPECT_THAT(systemLog(), HasSubstr("is being created or started by another call, so it is not removed"));
    releaseCall("QORVFileCopy");
    EXPECT_EQ(maker.wait(), 0);
}

// A task made by one process may be started by another later: a start refused while an export runs says why and
// leaves the task waiting, and the next export that runs alone does not take it for a dead run's.
TEST(Meeting, AStartRefusedWhileAnExportRunsLeavesItsTaskWaiting) {
    const Restored& clean = restored();
    becomeFactoryAppliance();
    const std::string note = newFolder() + "/task";
    OwnProcess maker([&] {
        std::string id;
        const bool isMade = ConfigRestore::taskCreate(clean.archive, id) == ConfigRestore::kOk;
        return writeFile(note, id) && isMade;
    });
    ASSERT_EQ(maker.wait(), 0);
    const std::string id = contentOf(note);
    holdCall("QORVAFPDisconnectQuickGet");
    standin::startJournal();
    OwnProcess exporting([] { return ConfigBackup::exportKfg(kTarget); });
    ASSERT_TRUE(eventually([] { return !callsOf({"QORVAFPDisconnectQuickGet"}).empty(); }));

    EXPECT_EQ(ConfigRestore::taskStart(id.c_str(), "admin", List({"afp"}), nullptr, false, false, true),
              ConfigRestore::kFailed);
    EXPECT_EQ(propertiesOf(id)["err_code"], QORV::Backup::RestoreStatus::kRestoreRunning);
    EXPECT_FALSE(isFinished(id));
    releaseCall("QORVAFPDisconnectQuickGet");
    EXPECT_EQ(exporting.wait(), 0);

    ASSERT_TRUE(ConfigBackup::exportKfg(kTarget));
    ASSERT_TRUE(isTask(id));
    EXPECT_TRUE(fs::exists(propertiesOf(id)["root"].asString()));
    EXPECT_EQ(ConfigRestore::taskStart(id.c_str(), "admin", List({"afp"}), nullptr, false, false, true),
              ConfigRestore::kOk);
    EXPECT_EQ(ConfigRestore::taskRemove(id), ConfigRestore::kOk);
}

}  // namespace
