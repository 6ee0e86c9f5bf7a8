#include <standin/store.h>

#include "support/backup.h"

namespace {

using SecuritySettings = OnSampleAppliance;

constexpr char kRow[] = "SECURITY_";

Backup backupOf(const std::string& value) {
    Backup backup = Backup::withoutRows();
    backup.set(kRow, value);
    return backup;
}

Texts requestsSent() {
    return callsOf({"APIRunner::Exec"});
}

TEST_F(SecuritySettings, GoOutAreOfferedAndComeBack) {
    const Backup backup = Backup::ofRoutine("security");
    EXPECT_EQ(parseJson(backup.sql("select value from confbkp_config_tb where key = 'SECURITY_'").at(0)), parseJson(R"([
        {"api": "QORV.Core.Security.HVN", "version": 4, "method": "get",
         "result": {"success": true, "data": {"logout_minutes": 45, "check_client_address": true}}},
        {"api": "QORV.Core.Security.HVN.Embed", "version": 1, "method": "get",
         "result": {"success": true, "data": {"block_frames": true, "allowed_sites": ["intranet.example.com"]}}}])"));
    const Listing listing = backup.listRoutine("security");
    EXPECT_EQ(listing.result, kListPresent);
    EXPECT_THAT(listing.lines, IsEmpty());

    becomeFactoryAppliance();
    ASSERT_NE(Backup::ofRoutine("security").settings(kRow), backup.settings(kRow));
    ASSERT_EQ(backup.importRoutine("security"), 0);
    EXPECT_EQ(Backup::ofRoutine("security").settings(kRow), backup.settings(kRow));
}

TEST_F(SecuritySettings, ARefusedOrEmptyAnswerFailsTheExport) {
    const Backup backup = Backup::withoutRows();
    failCall("APIRunner::Exec", {.times = 1});
    EXPECT_EQ(backup.exportRoutine("security"), -1);
    standin::kSettings.put("QORV.Core.Security.HVN.Embed", Json::objectValue);
    EXPECT_EQ(backup.exportRoutine("security"), -1);
    EXPECT_THAT(backup.settings(kRow), IsEmpty());
}

TEST_F(SecuritySettings, EveryRequestIsSentAtItsStoredVersion) {
    const Backup backup = backupOf(R"([
        {"api": "QORV.Core.Security.HVN", "version": 3, "method": "erase", "result": {"data": {}}},
        {"api": "QORV.Core.Security.HVN.Embed", "version": 1, "result": {"data": {"block_frames": false}}}])");
    EXPECT_EQ(backup.importRoutine("security"), -1);
    EXPECT_THAT(requestsSent(), ElementsAre("APIRunner::Exec(QORV.Core.Security.HVN, 3, set)",
                                            "APIRunner::Exec(QORV.Core.Security.HVN.Embed, 1, set)"));
    EXPECT_EQ(standin::kSettings.get("QORV.Core.Security.HVN.Embed")["block_frames"], false);
}

TEST_F(SecuritySettings, AForeignOrDamagedRowSendsNothing) {
    const std::string good = R"([{"api": "QORV.Core.Security.HVN", "version": 4, "result": {"data": {}}}, )";
    for (const char* bad : {
             R"({"api": "QORV.Core.Upgrade.Setting", "version": 3, "result": {"data": {}}})",
             R"({"api": "QORV.Core.Security.HVN\u0000.Other", "version": 4})",
             R"({"version": 4})",
             R"({"api": "QORV.Core.Security.HVN", "version": "4"})",
             R"({"api": "QORV.Core.Security.HVN", "version": 4, "result": []})",
             "7",
             "{",
         }) {
        EXPECT_EQ(backupOf(good + bad + ']').importRoutine("security"), -1) << bad;
    }
    EXPECT_EQ(backupOf("{}").importRoutine("security"), -1);
    EXPECT_EQ(backupOf("[]").importRoutine("security"), 0);
    EXPECT_THAT(requestsSent(), IsEmpty());
}

TEST_F(SecuritySettings, ABackupWithoutTheRowIsNotOfferedAndFails) {
    const Backup backup = Backup::withoutRows();
    EXPECT_EQ(backup.listRoutine("security").result, kListAbsent);
    EXPECT_EQ(backup.importRoutine("security"), -1);
    EXPECT_THAT(systemLog(), testing::ContainsRegex("service/security:[0-9]+ No result for the query command"));
}

}  // namespace
