// Every platform function that a whole export or restore calls fails in turn: once throughout, and once at one call.

#include <map>

#include <qorvconf-backup/backup.h>

#include "system/whole.h"

using QORV::Backup::ConfigBackup;

namespace {

struct FaultCampaign : Campaign {
    using Trial = std::pair<std::string, standin::Fault>;

    // This slice's share of the functions in the journal.
    std::vector<Trial> trialsFromJournal() {
        std::map<std::string, size_t> counts;
        for (const auto& entry : standin::journal()) {
            ++counts[entry.name];
        }
        std::vector<Trial> trials;
        int position = 0;
        for (const auto& [function, count] : counts) {
            if (position++ % kSlices != GetParam()) {
                continue;
            }
            trials.push_back({function, {}});
            if (count > 1) {
                trials.push_back({function, {.after = static_cast<int>(below(count)), .times = 1}});
            }
        }
        EXPECT_THAT(trials, Not(IsEmpty()));
        return trials;
    }

    static std::string describe(const Trial& trial) {
        return trial.first +
               (trial.second.times == 1 ? " at call " + std::to_string(trial.second.after) : " throughout");
    }
};

TEST_P(FaultCampaign, AnExportIsWholeOrLeavesTheEarlierArchive) {
    becomeSampleAppliance();
    const std::string folder = newFolder();
    const std::string archive = folder + "/backup.kfg";
    ASSERT_TRUE(ConfigBackup::exportKfg(archive));

    for (const Trial& trial : trialsFromJournal()) {
        SCOPED_TRACE(describe(trial));
        writeFile(archive, "earlier");
        failCall(trial.first, trial.second);
        const bool isExported = ConfigBackup::exportKfg(archive);
        releaseCall(trial.first);

        EXPECT_EQ(contentOf(archive) != "earlier", isExported);
        EXPECT_EQ(shell("tar -tf " + archive + " ConfigBkp/_Qorv_ConfBkp.db").status == 0, isExported);
        EXPECT_THAT(namesIn(folder), ElementsAre("backup.kfg"));
        expectNoTraces();
    }
}

TEST_P(FaultCampaign, ARestoreThatStoppedTheServicesStartsThemAgain) {
    becomeSampleAppliance();
    const std::string archive = Backup::ofThisAppliance().archive();
    becomeFactoryAppliance();
    ASSERT_EQ(restoreEverything(RestoreTask(archive)).result, ConfigRestore::kOk);

    for (const Trial& trial : trialsFromJournal()) {
        SCOPED_TRACE(describe(trial));
        becomeFactoryAppliance();
        failCall(trial.first, trial.second);
        {
            const RestoreTask task(archive);
            const RestoreOutcome outcome = restoreEverything(task);
            releaseCall(trial.first);
            EXPECT_TRUE(outcome.result != ConfigRestore::kOk ||
                        (outcome.errCode == 0 && outcome.failedServices.empty()));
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
