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

#include "system/whole.h"

namespace fs = std::filesystem;
using QORV::Backup::ConfigBackup;
using standin::holdCall;

namespace {

constexpr char kTarget[] = "/volume1/backups/config.kfg";
constexpr char kWorkingFolders[] = "/volume1/@tmp";

// A run of the library in a process of its own, which a test kills as a power cut would: with all its children.
class OwnProcess {
public:
    explicit OwnProcess(const std::function<bool()>& body) : _pid(fork()) {
        if (_pid == 0) {
            setpgid(0, 0);
            _exit(body() ? EXIT_SUCCESS : EXIT_FAILURE);
        }
        setpgid(_pid, _pid);
    }
    OwnProcess(const OwnProcess&) = delete;
    OwnProcess& operator=(const OwnProcess&) = delete;
    ~OwnProcess() { kill(); }

    /// Only the run's own process, as when the caller's session is killed.
    void killCaller() {
        ::kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
        _pid = -1;
    }

    void kill() {
        if (_pid > 0) {
            ::kill(-_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
            _pid = -1;
        }
    }

private:
    pid_t _pid;
};

// The kernel lets go of a dead run's lock once all of its processes are gone.
bool isLockFree() {
    const int fd = open("/run/lock/qorvconf-backup.lock", O_RDONLY | O_CLOEXEC);
    const bool isFree = fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return isFree;
}

Texts activeUnits() {
    Texts units = standin::Table("units/active").keys();
    std::ranges::sort(units);
    return units;
}

bool isTask(const std::string& taskId) {
    return HVN::TaskUtil::checkTaskExists(QORV::Backup::kRestoreTaskOwner, taskId);
}

Json::Value propertiesOf(const std::string& taskId) {
    const std::unique_ptr<HVN::Task> task(ConfigRestore::taskGet(taskId.c_str()));
    return task ? task->getProperties() : Json::Value();
}

Texts leftIn(const std::string& folder, const std::string& prefix) {
    Texts names = namesIn(folder);
    std::erase_if(names, [&](const std::string& name) { return !name.starts_with(prefix); });
    return names;
}

// What the sample's backup brings to a factory appliance, restored once and twice, and what it then runs.
struct Restored {
    std::string archive;
    Texts once;
    Texts twice;
    Texts units;
};

Texts configuration() {
    return exportedContents().value_or(Texts{"the export failed"});
}

const Restored& restored() {
    static const Restored known = [] {
        becomeSampleAppliance();
        Restored result{Backup::ofThisAppliance().archive()};
        becomeFactoryAppliance();
        EXPECT_EQ(restoreEverything(RestoreTask(result.archive)).result, ConfigRestore::kOk);
        result.once = configuration();
        result.units = activeUnits();
        EXPECT_EQ(restoreEverything(RestoreTask(result.archive)).result, ConfigRestore::kOk);
        result.twice = configuration();
        return result;
    }();
    return known;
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
    // Past the shared folders, with the services stopped.
    {"RestoreMiddle", Kind::Restore, "QORVAFPDisconnectQuickSet", "", 2},
    // Every service imported, and about to start again.
    {"RestoreLate", Kind::Restore, "QORVSystemdIsolateToDefaultTarget", "", 2},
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
    ASSERT_TRUE(eventually(isLockFree));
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
    ASSERT_TRUE(eventually(isLockFree));

    EXPECT_EQ(restoreEverything(RestoreTask(clean.archive)).result, ConfigRestore::kOk);
    EXPECT_EQ(activeUnits(), clean.units);
    EXPECT_EQ(differencesOf(clean.twice, configuration()), "");
}

}  // namespace
