#include "support/backup.h"

namespace {

using SmartBlock = OnSampleAppliance;

const Texts kSampleRows{"CONFBKP_VERSION|1", "SmartBlock_0| 1", "SmartBlock_1| 3", "SmartBlock_2| 2",
                        "SmartBlock_3| 60",  "SmartBlock_4| 8", "SmartBlock_5| 4", "SmartBlock_6| 15"};

Texts rowsOf(const Backup& backup) {
    return backup.sql("select * from confbkp_smartblock_table");
}

Texts liveRows() {
    return rowsOf(Backup::ofRoutine("smartblock"));
}

TEST_F(SmartBlock, GoesOutIsListedAndComesBack) {
    const Backup backup = Backup::ofRoutine("smartblock");
    EXPECT_EQ(rowsOf(backup), kSampleRows);
    EXPECT_THAT(backup.listRoutine("smartblock").lines,
                ElementsAre("smartblock:smartblock_enable=common:enabled",
                            "smartblock:fieldset_untrust_title=", "smartblock:smartblock_try=3",
                            "smartblock:smartblock_minute=2", "smartblock:smartblock_untrust_lock_minute=60",
                            "smartblock:fieldset_trust_title=", "smartblock:smartblock_try=8",
                            "smartblock:smartblock_minute=4", "smartblock:smartblock_trust_lock_minute=15"));

    becomeFactoryAppliance();
    ASSERT_NE(liveRows(), kSampleRows);
    failCall("SmartBlockConfigGetAll");
    ASSERT_EQ(backup.importRoutine("smartblock"), 0) << "a complete backup needs no live value";
    releaseCall("SmartBlockConfigGetAll");
    EXPECT_EQ(liveRows(), kSampleRows);
}

TEST_F(SmartBlock, AnIndexThatTheBackupLacksKeepsItsLiveValue) {
    const Backup backup = Backup::withoutRows();
    EXPECT_EQ(backup.listRoutine("smartblock").result, kListAbsent);
    EXPECT_EQ(backup.importRoutine("smartblock"), 0);

    backup.sql("insert into confbkp_smartblock_table values('CONFBKP_VERSION', '1'), ('SmartBlock_0', ' 2')");
    EXPECT_THAT(backup.listRoutine("smartblock").lines, ElementsAre("smartblock:smartblock_enable=common:disabled"));
    failCall("SmartBlockConfigGetAll", {.times = 1});
    EXPECT_EQ(backup.importRoutine("smartblock"), -1);
    ASSERT_EQ(backup.importRoutine("smartblock"), 0);
    Texts expected = kSampleRows;
    expected[1] = "SmartBlock_0| 2";
    EXPECT_EQ(liveRows(), expected);
}

TEST_F(SmartBlock, ABadRowOrVersionIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"('CONFBKP_VERSION', '2')", "Version not match!"},
        {"('CONFBKP_VERSION', '1'), ('CONFBKP_VERSION', '1')", "Version not match!"},
        {"('CONFBKP_VERSION', '1'), ('SmartBlock_7', '1')", "Key is too large for Smart Block config: 7"},
        {"('CONFBKP_VERSION', '1'), ('SmartBlock_x', '1')", "Got a bad key SmartBlock_x"},
        {"('CONFBKP_VERSION', '1'), ('SmartBlock_4294967296', '1')",
         "Key is too large for Smart Block config: 4294967296"},
        {"('CONFBKP_VERSION', '1'), ('SmartBlock_1', NULL)", "Got a bad key SmartBlock_1 & value"},
    };
    for (const auto& [rows, message] : cases) {
        writeFile(standin::kSystemLog, "");
        const Backup backup = Backup::withoutRows();
        backup.sql(std::string("insert into confbkp_smartblock_table values('SmartBlock_0', ' 0'), ") + rows);
        EXPECT_EQ(backup.listRoutine("smartblock").result, kListError) << rows;
        EXPECT_EQ(backup.importRoutine("smartblock"), -1) << rows;
        EXPECT_THAT(systemLog(), HasSubstr(message));
    }
    EXPECT_EQ(liveRows(), kSampleRows);
    EXPECT_THAT(events(), Contains("3 0x12100146 [smartblock]"));
}

TEST_F(SmartBlock, ABackupWithoutTheTableIsNotOfferedAndFails) {
    const Backup backup = Backup::withoutRows();
    backup.sql("drop table confbkp_smartblock_table");
    EXPECT_EQ(backup.listRoutine("smartblock").result, kListAbsent);
    EXPECT_EQ(backup.importRoutine("smartblock"), -1);
    EXPECT_EQ(backup.exportRoutine("smartblock"), -1);
}

TEST_F(SmartBlock, EveryFailureOfThePlatformIsReported) {
    const Backup backup = Backup::ofRoutine("smartblock");
    failCall("SmartBlockConfigSetAll", {.times = 1});
    EXPECT_EQ(backup.importRoutine("smartblock"), -1);
    failCall("SmartBlockInitialize");
    EXPECT_EQ(backup.importRoutine("smartblock"), -1);
    EXPECT_EQ(backup.exportRoutine("smartblock"), -1);
}

}  // namespace
