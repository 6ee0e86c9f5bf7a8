/*
 * Checks the "update" routine, which keeps all its settings as JSON in one row and applies them
 * through APIRunner::Exec.
 */
#include "support/backup.h"

namespace {

using UpdateSettings = OnSampleAppliance;

TEST_F(UpdateSettings, GoOutAndComeBack) {
    const Backup backup = Backup::ofRoutine("update");
    EXPECT_THAT(backup.settings("UPDATE_"),
                ElementsAre(R"(UPDATE_setting_v3={"install":"important","schedule":{"days":[2,6],"hour":4}})"));

    becomeFactoryAppliance();
    ASSERT_NE(Backup::ofRoutine("update").settings("UPDATE_"), backup.settings("UPDATE_"));
    ASSERT_EQ(backup.importRoutine("update"), 0);
    EXPECT_EQ(Backup::ofRoutine("update").settings("UPDATE_"), backup.settings("UPDATE_"));
}

TEST_F(UpdateSettings, OnlyTheirOwnRowCountsAndItMustBeReadable) {
    // The key must match exactly, case and version included, and even a NULL under another key is
    // ignored. The right key with a NULL or with text that is not JSON is a failure.
    const std::pair<std::string, int> cases[] = {
        {"('update_setting_v3', '{}'), ('UPDATE_setting_v2', '{}'), ('UPDATE_other', NULL)", 0},
        {"('UPDATE_setting_v3', 'not JSON')", -1},
        {"('UPDATE_setting_v3', NULL)", -1},
    };
    for (const auto& [rows, result] : cases) {
        const Backup backup = Backup::withoutRows();
        backup.sql("insert into confbkp_config_tb values" + rows);
        EXPECT_EQ(backup.importRoutine("update"), result) << rows;
    }
    EXPECT_EQ(Backup::withoutRows().importRoutine("update"), 0);
    // None of the imports above made a call, so an unreadable value is refused before it gets to
    // the API.
    EXPECT_THAT(callsOf({"APIRunner::Exec"}), IsEmpty());
}

TEST_F(UpdateSettings, ARefusalFailsBothWays) {
    const Backup backup = Backup::ofRoutine("update");
    // The failure stays in force, so it meets both the import and the export.
    failCall("APIRunner::Exec");
    EXPECT_EQ(backup.importRoutine("update"), -1);
    EXPECT_EQ(Backup::withoutRows().exportRoutine("update"), -1);
}

}  // namespace
