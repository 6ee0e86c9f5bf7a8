// Every platform function that a whole export or restore calls fails in turn: throughout, and at each of its calls. A
// run that says it succeeded must have done all that the run without the fault does.

#include <map>

#include <qorvconf-backup/backup.h>

#include "system/whole.h"

using QORV::Backup::ConfigBackup;

namespace {

// The "err_code" of a restore refused for its backup or its administrator, or for a port conflict, and of one that
// went on past a service that failed.
constexpr int kBackupRefused = 2;
constexpr int kPortConflict = 3;
constexpr int kServiceFailed = 4;

// Functions whose failure rightly changes what a run gives without a word, with the reason.
const std::map<std::string, std::string> kRightlyQuiet = {
    {"BRIKCSupportGet", "a support lookup: a key that cannot be read is a service not offered here"},
};

struct FaultCampaign : Campaign {
    using Trial = std::pair<std::string, standin::Fault>;

    // This slice's share of the trials: each function of the journal fails throughout, and then at each of its calls
    // in turn.
    std::vector<Trial> trialsFromJournal() {
        std::map<std::string, int> counts;
        for (const auto& entry : standin::journal()) {
            ++counts[entry.name];
        }
        std::vector<Trial> all;
        for (const auto& [function, count] : counts) {
            all.push_back({function, {}});
            for (int call = 0; count > 1 && call < count; ++call) {
                all.push_back({function, {.after = call, .times = 1}});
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
        if (!kRightlyQuiet.contains(trial.first)) {
            expectContents("False success", trial, contents, expected, logStart);
        }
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

INSTANTIATE_TEST_SUITE_P(Slices, FaultCampaign, testing::Range(0, Campaign::kSlices));

}  // namespace
