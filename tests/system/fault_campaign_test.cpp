// Every platform function that a whole export or restore, an automatic backup, a restore from the cloud or a tree
// calls fails in turn: throughout, and at each of its calls. A run that says it succeeded must have done all that the
// run without the fault does, and one that failed must have lost nothing.

#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <set>

#include <qorv/keyfile.h>
#include <qorv/system.h>

#include <qorvconf-backup/auto_backup_restore.h>
#include <qorvconf-backup/backup.h>

#include "support/cloud.h"
#include "system/whole.h"

namespace fs = std::filesystem;
using QORV::Backup::ConfigBackup;

namespace {

// The "err_code" of a restore refused for its backup or its administrator, or for a port conflict, and of one that
// went on past a service that failed.
constexpr int kBackupRefused = 2;
constexpr int kPortConflict = 3;
constexpr int kServiceFailed = 4;

struct FaultCampaign : Campaign {
    using Trial = std::pair<std::string, standin::Fault>;

    using IsCall = std::function<bool(const standin::JournalEntry&)>;

    /// The calls that another campaign covers: those after the first that begins them, up to one that ends them.
    struct Covered {
        IsCall beginsAfter;
        IsCall endsAt;
    };

    // This slice's share of the trials: each function of the journal fails throughout, and then at each of its calls
    // in turn, but for the calls that another campaign covers.
    std::vector<Trial> trialsFromJournal(const Covered& covered = {}) {
        std::map<std::string, int> counts;
        std::map<std::string, std::vector<int>> ownCalls;
        enum { Before, Within, After } span = covered.beginsAfter ? Before : After;
        for (const auto& entry : standin::journal()) {
            if (span == Within && covered.endsAt(entry)) {
                span = After;
            }
            const int call = counts[entry.name]++;
            if (span != Within) {
                ownCalls[entry.name].push_back(call);
            }
            if (span == Before && covered.beginsAfter(entry)) {
                span = Within;
            }
        }
        std::vector<Trial> all;
        for (const auto& [function, count] : counts) {
            all.push_back({function, {}});
            for (const int call : ownCalls[function]) {
                if (count > 1) {  // else the one call is the trial above
                    all.push_back({function, {.after = call, .times = 1}});
                }
            }
        }
        std::vector<Trial> trials;
        for (size_t i = GetParam(); i < all.size(); i += kSlices) {
            trials.push_back(all[i]);
        }
        EXPECT_THAT(trials, Not(IsEmpty()));
        return trials;
    }

    static std::string describe(const Trial& trial) {
        return trial.first +
               (trial.second.times == 1 ? " at call " + std::to_string(trial.second.after) : " throughout");
    }

    // The lines of the log that name the failed function tell where it was swallowed.
    static void expectContents(const char* verdict, const Trial& trial, const std::optional<Texts>& contents,
                               const Texts& expected, size_t logStart) {
        if (contents == expected) {
            return;
        }
        std::string mentions;
        for (const std::string& line : standin::split(systemLog().substr(logStart), "\n")) {
            if (line.find(trial.first) != std::string::npos) {
                mentions += "  " + line + '\n';
            }
        }
        ADD_FAILURE() << verdict << ": " << describe(trial) << '\n'
                      << (contents ? differencesOf(expected, *contents) : "the appliance no longer exports\n")
                      << "Log lines naming it:\n"
                      << mentions;
    }

    // A success that lacks something is the fault this campaign is after.
    static void expectAllDone(const Trial& trial, const std::optional<Texts>& contents, const Texts& expected,
                              size_t logStart) {
        expectContents("False success", trial, contents, expected, logStart);
    }
};

TEST_P(FaultCampaign, AnExportIsWholeOrLeavesTheEarlierArchive) {
    becomeSampleAppliance();
    const std::string folder = newFolder();
    const std::string archive = folder + "/backup.kfg";
    ASSERT_TRUE(ConfigBackup::exportKfg(archive));
    const std::vector<Trial> trials = trialsFromJournal();
    const Texts whole = contentsOfArchive(archive).value();

    for (const Trial& trial : trials) {
        SCOPED_TRACE(describe(trial));
        writeFile(archive, "earlier");
        const size_t logStart = systemLog().size();
        failCall(trial.first, trial.second);
        const bool isExported = ConfigBackup::exportKfg(archive);
        releaseCall(trial.first);

        if (isExported) {
            expectAllDone(trial, contentsOfArchive(archive), whole, logStart);
        } else {
            EXPECT_EQ(contentOf(archive), "earlier");
        }
        EXPECT_THAT(namesIn(folder), ElementsAre("backup.kfg"));
        expectNoTraces();
    }
}

TEST_P(FaultCampaign, ARestoreIsWholeOrNamesWhatItDidNotDo) {
    becomeSampleAppliance();
    const std::string archive = Backup::ofThisAppliance().archive();
    becomeFactoryAppliance();
    const Texts factory = exportedContents().value();
    becomeFactoryAppliance();
    ASSERT_EQ(restoreEverything(RestoreTask(archive)).result, ConfigRestore::kOk) << systemLog();
    const std::vector<Trial> trials = trialsFromJournal();
    const Texts restored = exportedContents().value();

    for (const Trial& trial : trials) {
        SCOPED_TRACE(describe(trial));
        becomeFactoryAppliance();
        failCall(trial.first, trial.second);
        ConfigRestore::ErrorCode result{};
        Json::Value properties;
        {
            const RestoreTask task(archive);
            result = restoreEverything(task).result;
            releaseCall(trial.first);
            // What the task says is read with no fault, as a later poll would read it.
            properties = task.properties();
        }
        const int errCode = properties.get("err_code", 0).asInt();
        const Texts failedServices = servicesIn(properties.get("failed_services", {}));

        if (result == ConfigRestore::kOk) {
            EXPECT_EQ(errCode, 0);
            EXPECT_THAT(failedServices, IsEmpty());
            expectAllDone(trial, exportedContents(), restored, 0);
        } else {
            // One that went on names each service that it left undone; one that was refused changed nothing.
            EXPECT_EQ(errCode == kServiceFailed, !failedServices.empty()) << errCode;
            if (errCode == kBackupRefused || errCode == kPortConflict) {
                expectContents("Refused, yet changed", trial, exportedContents(), factory, 0);
            }
        }
        if (trial.first != "QORVSystemdIsolateTarget") {
            EXPECT_EQ(callsOf({"QORVSystemdIsolateToDefaultTarget"}).size(),
                      callsOf({"QORVSystemdIsolateTarget"}).size());
        }
        expectNoTraces();
    }
}

// The export of an automatic backup's run, which the export's campaign covers: from the run's new file for it to the
// run's next look at its settings.
const FaultCampaign::Covered kRunsExport{
    .beginsAfter =
        [](const standin::JournalEntry& entry) {
            return entry.name == "ScopedTempFile::ScopedTempFile" &&
                   entry.arguments == Texts{std::string(kAutoBackupFolder) + "/bkptmp.kfg"};
        },
    .endsAt = [](const standin::JournalEntry& entry) { return entry.name == "OptionMap::optSectionLoad"; },
};

const char* const kVolumes[] = {"/volume1", "/volume2"};

// The automatic backups that a restore could find: the store's package and every volume's copy.
struct Backups {
    std::string stored;
    std::map<std::string, std::string> cached;
    std::string lastSuccess;

    static Backups now(const Cloud& cloud) {
        Backups backups;
        backups.lastSuccess = WithCloud::setting("last_success_time_mono");
        const std::string name = WithCloud::uploadName();
        for (const std::string& listed : cloud.names()) {
            if (listed == name) {
                backups.stored = cloud.get(name);
            }
        }
        for (const std::string volume : kVolumes) {
            backups.cached[volume] = contentOf(volume + "/@config_backup/" + name);
        }
        return backups;
    }
};

// The plain backup in a package, or nothing when it does not open.
std::optional<std::string> openPackage(const std::string& package, const std::string& keyFile) {
    const std::string folder = newFolder();
    writeFile(folder + "/package", package);
    const std::string plain = folder + "/plain";
    const bool isOpen =
        fs::create_directory(folder + "/unpacked") &&
        ConfigAutoBackup_Restore::untarFile(folder + "/package", folder + "/unpacked") &&
        (keyFile.empty()
             ? ConfigAutoBackup_Restore::decryptKfgByPassword(folder + "/unpacked", plain, kPassword, 10, {})
             : ConfigAutoBackup_Restore::decryptKfgByPrivatekey(folder + "/unpacked", plain, keyFile));
    std::optional<std::string> content = isOpen ? std::optional(contentOf(plain)) : std::nullopt;
    fs::remove_all(folder);
    return content;
}

// The exit status of the run that enable() started, or -1 when it started none.
int firstRun() {
    const std::set<pid_t> before = childrenHere();
    std::string sessionId;
    if (!ConfigAutoBackup().enable(true, "manual", kPassword, sessionId)) {
        return -1;
    }
    std::set<pid_t> started;
    std::ranges::set_difference(childrenHere(), before, std::inserter(started, started.end()));
    int status = 0;
    return started.size() == 1 && waitpid(*started.begin(), &status, 0) > 0 && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                                                 : -1;
}

struct AutoBackupCampaign : FaultCampaign {
    void SetUp() override {
        becomeSampleAppliance();
        cloud.start();
    }

    // Each time to a configuration that no backup holds yet.
    void changeConfiguration() {
        ASSERT_EQ(BRIKCINFOSetKeyValue("login_welcome_title", ("welcome " + std::to_string(++changes)).c_str()), 0);
    }

    // A success is a whole backup of the configuration as it is, on the store and on every volume that the status
    // does not name; a failure keeps every backup that was there or puts a whole new one in its place.
    void judge(bool succeeded, const Backups& before, const std::string& keyFile) const {
        const Backups after = Backups::now(cloud);
        const std::string status = WithCloud::setting("status");
        EXPECT_NE(status, "backingup");
        const std::string note = WithCloud::setting("status_note");
        const std::string local = contentOf(kLocalBackup);
        const bool isNew = !after.stored.empty() && after.stored != before.stored;
        if (succeeded) {
            EXPECT_EQ(status, "success");
            EXPECT_NE(WithCloud::setting("last_success_time_mono"), before.lastSuccess);
            EXPECT_TRUE(isNew) << "no new package in the store";
            EXPECT_TRUE(openPackage(after.stored, keyFile) == local) << "the store's package is not the backup";
            EXPECT_TRUE(contentsOfArchive(kLocalBackup) == exportedContents()) << "the backup is not the configuration";
        } else {
            EXPECT_EQ(WithCloud::setting("last_success_time_mono"), before.lastSuccess);
            EXPECT_TRUE(after.stored == before.stored || openPackage(after.stored, keyFile) == local)
                << "the store's package was lost";
        }
        for (const std::string volume : kVolumes) {
            const std::string& copy = after.cached.at(volume);
            const bool isNamed = note.find(volume + "/@config_backup") != std::string::npos ||
                                 note.starts_with("the volumes could not be listed");
            EXPECT_TRUE(copy == after.stored || (copy == before.cached.at(volume) && (!succeeded || isNamed)))
                << volume << "'s copy is neither the store's nor an earlier one named in [" << note << "]";
        }
        EXPECT_THAT(namesIn(kAutoBackupFolder),
                    testing::IsSubsetOf({"autoconfbkp.kfg", "config_autobackup.conf", "key_config"}));
    }

    Cloud cloud;
    int changes = 0;
};

TEST_P(AutoBackupCampaign, AFirstAutomaticBackupIsWholeOrLeavesNoPackageThatFailsToOpen) {
    standin::startJournal();
    ASSERT_EQ(firstRun(), 0) << systemLog();
    const std::vector<Trial> trials = trialsFromJournal(kRunsExport);

    for (const Trial& trial : trials) {
        SCOPED_TRACE(describe(trial));
        becomeSampleAppliance();
        cloud.start();
        fs::remove_all(cloud.folder() + "/objects");
        const Backups before = Backups::now(cloud);
        failCall(trial.first, trial.second);
        const int status = firstRun();
        releaseCall(trial.first);
        if (status < 0) {
            EXPECT_THAT(cloud.names(), IsEmpty());
            continue;
        }
        judge(status == 0, before, "");
    }
}

TEST_P(AutoBackupCampaign, ADailyAutomaticBackupIsWholeOrKeepsEveryEarlierOne) {
    const std::string keyFile = newFolder() + "/key";
    writeFile(keyFile, WithCloud::enableAndRun("manual"));
    changeConfiguration();
    standin::startJournal();
    ASSERT_EQ(WithCloud::run(false), 0) << systemLog();
    const std::vector<Trial> trials = trialsFromJournal(kRunsExport);

    for (const Trial& trial : trials) {
        SCOPED_TRACE(describe(trial));
        changeConfiguration();
        const Backups before = Backups::now(cloud);
        failCall(trial.first, trial.second);
        const int status = WithCloud::run(false);
        releaseCall(trial.first);
        judge(status == 0, before, keyFile);
    }
}

// By password from the store, and by key file from a volume's copy: what comes out is the backup, or nothing.
TEST_P(AutoBackupCampaign, ARestoreFromTheCloudGivesTheBackupOrNothing) {
    using Restore = ConfigAutoBackup_Restore;
    const std::string keyFile = newFolder() + "/key";
    writeFile(keyFile, WithCloud::enableAndRun("manual"));
    const std::string name = WithCloud::uploadName();
    const Backups stored = Backups::now(cloud);
    const std::string backup = contentOf(kLocalBackup);
    std::vector<ConfigKfgMeta> listed;
    int count = 0;
    ConfigCloudHelperError error{};
    ASSERT_TRUE(ConfigCloudHelper().List(Cloud::headers(), listed, count, error));
    const std::string md5 = listed.at(0).hash;
    const RetryWrapper noRetries{.canRetry = [] { return false; }};
    // Each gives the plain backup's path, which is there only after a success.
    const auto byPassword = [&](const std::string& folder) {
        const std::string package = folder + "/package";
        return Restore::downloadFile(name, package, 10, noRetries) && Restore::untarFile(package, folder) &&
               Restore::decryptKfgByPassword(folder, folder + "/plain", kPassword, 10, noRetries);
    };
    const auto byKeyFile = [&](const std::string& folder) {
        std::string cached;
        return Restore::findVolumeKfgCache(name, md5, cached) && !cached.empty() &&
               Restore::untarFile(cached, folder) &&
               Restore::decryptKfgByPrivatekey(folder, folder + "/plain", keyFile);
    };
    const std::pair<const char*, std::function<bool(const std::string&)>> ways[] = {
        {"by password", byPassword},
        {"by key file", byKeyFile},
    };
    standin::startJournal();
    for (const auto& [way, restore] : ways) {
        ASSERT_TRUE(restore(newFolder())) << way << systemLog();
    }
    const std::vector<Trial> trials = trialsFromJournal();

    for (const Trial& trial : trials) {
        SCOPED_TRACE(describe(trial));
        for (const auto& [way, restore] : ways) {
            SCOPED_TRACE(way);
            const std::string folder = newFolder();
            failCall(trial.first, trial.second);
            const bool isRestored = restore(folder);
            releaseCall(trial.first);
            if (isRestored) {
                EXPECT_TRUE(contentOf(folder + "/plain") == backup);
            } else {
                EXPECT_FALSE(fs::exists(folder + "/plain"));
            }
            fs::remove_all(folder);
        }
        EXPECT_TRUE(Backups::now(cloud).stored == stored.stored);
        EXPECT_TRUE(Backups::now(cloud).cached == stored.cached);
        expectNoTraces();
    }
}

// A tree that says it succeeded offers every service. Its lines are not judged: a node whose list function failed
// keeps the lines that it had, and only the caller says so.
TEST_P(FaultCampaign, ATreeIsWholeOrFails) {
    becomeSampleAppliance();
    const std::string archive = Backup::ofThisAppliance().archive();
    const auto treeOf = [&](Json::Value& tree) {
        const RestoreTask task(archive);
        return task.creation == ConfigRestore::kOk ? ConfigRestore::taskTreeGet(task.id, true, tree) : task.creation;
    };
    standin::startJournal();
    Json::Value whole;
    ASSERT_EQ(treeOf(whole), ConfigRestore::kOk) << systemLog();
    const std::vector<Trial> trials = trialsFromJournal();

    for (const Trial& trial : trials) {
        SCOPED_TRACE(describe(trial));
        const size_t logStart = systemLog().size();
        failCall(trial.first, trial.second);
        Json::Value tree;
        const ConfigRestore::ErrorCode result = treeOf(tree);
        releaseCall(trial.first);
        if (result == ConfigRestore::kOk) {
            expectAllDone(trial, servicesIn(tree), servicesIn(whole), logStart);
        }
        expectNoTraces();
    }
}

INSTANTIATE_TEST_SUITE_P(Slices, FaultCampaign, testing::Range(0, Campaign::kSlices));
INSTANTIATE_TEST_SUITE_P(Slices, AutoBackupCampaign, testing::Range(0, Campaign::kSlices));

}  // namespace
