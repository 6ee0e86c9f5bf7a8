/*
 * Checks the hopbridge routine, which carries three JSON files of the relay as three rows. The
 * main one is merged with the live file: the verbosity stays the appliance's own, and the relay
 * stays switched on only if both sides agree. Otherwise the import runs the relay's program with
 * off, so the tests watch for that call as closely as for the files. After a death the rerun has
 * to reach the same file as an undisturbed restore, although the live file may have changed in
 * between.
 */
#include <filesystem>

#include <standin/network_config.h>

#include "support/backup.h"
#include "support/dying_restore.h"

namespace fs = std::filesystem;
using standin::kRelayFile;

namespace {

using Hopbridge = OnSampleAppliance;

constexpr char kMiscFile[] = "/usr/qorv/etc/qorvrelayd/misc.conf";
constexpr char kServicesFile[] = "/usr/qorv/etc/qorvrelayd/services.conf";

Json::Value liveConfig() {
    return parseJson(contentOf(kRelayFile));
}

// The alias is put between the quotes without escaping, so it must not contain quotes or
// backslashes.
std::string config(bool isEnabled, const std::string& alias) {
    return R"({"alias": ")" + alias + R"(", "enable": )" + (isEnabled ? "true}" : "false}");
}

TEST_F(Hopbridge, GoesOutAndComesBackSwitchedOff) {
    const Backup backup = Backup::ofRoutine("hopbridge");
    Texts rows{R"(HOPBRIDGE_service={"allowed":["management","web"]})", R"(HOPBRIDGE_misc={"map_ports":true})",
               R"(HOPBRIDGE_config={"alias":"office","enable":true,"token":"Sesame-relay","verbose":false})"};
    EXPECT_EQ(backup.settings("HOPBRIDGE_"), rows);
    EXPECT_EQ(backup.listRoutine("hopbridge").result, kListPresent);

    becomeFactoryAppliance();
    ASSERT_EQ(backup.importRoutine("hopbridge"), 0);
    // The row of the main file comes last, and its enable flag is the one thing that differs after
    // the round trip.
    rows.back() = R"(HOPBRIDGE_config={"alias":"office","enable":false,"token":"Sesame-relay","verbose":false})";
    EXPECT_EQ(Backup::ofRoutine("hopbridge").settings("HOPBRIDGE_"), rows);
}

TEST_F(Hopbridge, StaysOnOnlyWhenItIsOnUnderTheSameAliasOnBothSides) {
    // Live file, stored row, result. Two empty aliases count as the same, while office and Office
    // do not, so the comparison heeds case.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {config(true, "office"), config(true, "office"), true},
        {config(true, ""), config(true, ""), true},
        {config(true, "office"), config(true, "Office"), false},
        {config(true, "office"), config(false, "office"), false},
        {config(false, "office"), config(true, "office"), false},
    };
    const Backup backup = Backup::withoutRows();
    for (const auto& [live, stored, staysOn] : cases) {
        SCOPED_TRACE(live + " <- " + stored);
        writeFile(kRelayFile, live);
        backup.set("HOPBRIDGE_config", stored);
        // A new journal for each case, or the off call of an earlier one would still be counted.
        standin::startJournal();
        ASSERT_EQ(backup.importRoutine("hopbridge"), 0);
        EXPECT_EQ(liveConfig()["enable"], staysOn);
        EXPECT_EQ(callsOf({"BRIKCExecl"}).empty(), staysOn);
    }
}

TEST_F(Hopbridge, KeepsThisSystemsVerbosity) {
    const Backup backup = Backup::ofRoutine("hopbridge");
    writeFile(kRelayFile, R"({"enable": false, "alias": "", "verbose": true})");
    ASSERT_EQ(backup.importRoutine("hopbridge"), 0);
    EXPECT_EQ(liveConfig()["alias"], "office");
    EXPECT_EQ(liveConfig()["verbose"], true);
}

TEST_F(Hopbridge, AFileWithoutARowStaysAsItIs) {
    fs::remove(kMiscFile);
    // A missing file and one that is not JSON are both left out of the backup, and the export
    // still goes on to the main file.
    writeFile(kServicesFile, "not JSON");
    const Backup backup = Backup::ofRoutine("hopbridge");
    EXPECT_THAT(backup.settings("HOPBRIDGE_"), ElementsAre(testing::StartsWith("HOPBRIDGE_config=")));

    becomeFactoryAppliance();
    // No rows at all is a success that does not even run the off command.
    EXPECT_EQ(Backup::withoutRows().listRoutine("hopbridge").result, kListAbsent);
    EXPECT_EQ(Backup::withoutRows().importRoutine("hopbridge"), 0);
    EXPECT_THAT(callsOf({"BRIKCExecl"}), IsEmpty());

    failCall("BRIKCExecl");
    EXPECT_EQ(backup.importRoutine("hopbridge"), -1) << "the relay may still be open";
    EXPECT_THAT(systemLog(), HasSubstr("failed to turn off hopbridge"));
    // The backup has no misc row, so the factory content has to be untouched.
    EXPECT_EQ(contentOf(kMiscFile), R"({"map_ports": false})");
}

TEST_F(Hopbridge, AFileThatCannotBeRestoredFailsTheImportAfterTheOtherSteps) {
    // Each entry damages one step, in the backup or on the appliance, and names the log text that
    // has to follow: broken JSON, JSON that is no object, a failed write of the main file, and a
    // folder in the place of the misc file.
    const std::pair<std::function<void(const Backup&)>, const char*> damages[] = {
        {[](auto& backup) { backup.set("HOPBRIDGE_config", R"({"token": "Sesame)"); },
         "json parse failed: confbkp_config_tb[HOPBRIDGE_config]"},
        {[](auto& backup) { backup.set("HOPBRIDGE_config", "[]"); }, "Failed to overwrite relayd config"},
        {[](auto&) { failCall("RelaydConf::WriteConfig"); }, "Failed to write relayd config to file"},
        {[](auto&) { shell(std::string("rm ") + kMiscFile + " && mkdir " + kMiscFile); },
         "Failed to write misc config"},
    };
    for (const auto& [damage, message] : damages) {
        SCOPED_TRACE(message);
        becomeSampleAppliance();
        const Backup backup = Backup::ofRoutine("hopbridge");
        writeFile(kRelayFile, config(false, "office"));
        // The file is removed so that its return proves that the import went on past the damaged
        // step.
        fs::remove(kServicesFile);
        damage(backup);

        EXPECT_EQ(backup.importRoutine("hopbridge"), -1);
        EXPECT_EQ(liveConfig()["alias"], "office");
        EXPECT_TRUE(fs::exists(kServicesFile));
        EXPECT_THAT(callsOf({"BRIKCExecl"}), ElementsAre("BRIKCExecl(/usr/qorv/sbin/qorvrelayd, --hopbridge, off)"));
        // The broken JSON contains the token, so a message that quoted the row would give it away.
        EXPECT_THAT(systemLog(), testing::AllOf(HasSubstr(message), Not(HasSubstr("Sesame"))));
    }
}

// The restore died after it wrote the backup's settings, and before it switched the relay off: run again, it judges by
// the relay as it was before, and leaves what a clean restore leaves.
TEST(HopbridgeAfterADeath, IsSwitchedOffAsByACleanRestore) {
    becomeSampleAppliance();
    const std::string archive = Backup::ofThisAppliance().archive();
    becomeFactoryAppliance();
    ASSERT_EQ(restore(archive, {.services = {"hopbridge"}}).result, ConfigRestore::kOk);
    // An undisturbed restore sets the standard: the rerun below has to give the same bytes.
    const std::string clean = contentOf(kRelayFile);
    ASSERT_EQ(liveConfig()["enable"], false);

    becomeFactoryAppliance();
    restoreDyingAt(archive, {.services = {"hopbridge"}}, "BRIKCExecl", "/usr/qorv/sbin/qorvrelayd");
    // At this point the live file and the backup both say on with the same alias. A rerun that
    // judged by the live file would leave the relay on, so it has to know the state from before
    // the first run.
    ASSERT_EQ(liveConfig()["enable"], true) << "the settings of the backup are in place";
    EXPECT_EQ(restore(archive, {.services = {"hopbridge"}}).result, ConfigRestore::kOk);
    EXPECT_EQ(contentOf(kRelayFile), clean);
}

// The restore died before it wrote anything, and the relay was then switched off by hand, its verbosity changed: run
// again, the restore keeps both as a clean restore would, and never opens the relay again.
TEST(HopbridgeAfterADeath, KeepsWhatWasChangedByHandSince) {
    const auto changeByHand = [] {
        Json::Value config = liveConfig();
        ASSERT_EQ(config["enable"], true);
        config["enable"] = false;
        config["verbose"] = true;
        writeFile(kRelayFile, standin::toText(config));
    };
    becomeSampleAppliance();
    const std::string archive = Backup::ofThisAppliance().archive();
    // For the standard the change is made before a single clean restore. Below it is made between
    // the dead run and the next, and the outcome must be the same.
    changeByHand();
    ASSERT_EQ(restore(archive, {.services = {"hopbridge"}}).result, ConfigRestore::kOk);
    const std::string clean = contentOf(kRelayFile);
    ASSERT_EQ(liveConfig()["enable"], false);

    becomeSampleAppliance();
    // The dead run saw the relay switched on. If the rerun relied on that alone, it would turn the
    // relay on again after it was switched off by hand.
    restoreDyingAt(archive, {.services = {"hopbridge"}}, "RelaydConf::WriteConfig");
    changeByHand();
    EXPECT_EQ(restore(archive, {.services = {"hopbridge"}}).result, ConfigRestore::kOk);
    EXPECT_EQ(contentOf(kRelayFile), clean);
}

}  // namespace
