#include "support/backup.h"

namespace {

using AutoBlock = OnSampleAppliance;

const Texts kSampleRows{"AutoBlock_attempts=10", "AutoBlock_attemptMin=5", "AutoBlock_expiredDay=7"};

Texts liveRows() {
    return Backup::ofRoutine("autoblock").settings("AutoBlock_");
}

TEST_F(AutoBlock, GoesOutAndComesBack) {
    const Backup backup = Backup::ofRoutine("autoblock");
    EXPECT_EQ(backup.settings("AutoBlock_"), kSampleRows);

    becomeFactoryAppliance();
    ASSERT_NE(liveRows(), kSampleRows);
    ASSERT_EQ(backup.importRoutine("autoblock"), 0);
    EXPECT_EQ(liveRows(), kSampleRows);
}

TEST_F(AutoBlock, ListsOnlyWhatApplies) {
    const Backup backup = Backup::ofRoutine("autoblock");
    EXPECT_THAT(backup.listRoutine("autoblock").lines,
                ElementsAre("autoblock:autoblock_enable=common:enabled", "autoblock:autoblock_attempts=10",
                            "autoblock:autoblock_within_mins=5", "autoblock:autoblock_expired_day=7"));
    backup.set("AutoBlock_attempts", "0");
    backup.set("AutoBlock_expiredDay", "0");
    EXPECT_THAT(backup.listRoutine("autoblock").lines,
                ElementsAre("autoblock:autoblock_enable=common:enabled", "autoblock:autoblock_attempts=0",
                            "autoblock:autoblock_within_mins=5"));
    backup.set("AutoBlock_attemptMin", "0");
    backup.set("AutoBlock_expiredDay", "7");
    EXPECT_THAT(backup.listRoutine("autoblock").lines, ElementsAre("autoblock:autoblock_enable=common:disabled"));
}

TEST_F(AutoBlock, NoRowChangesNothingAndOneRowClearsTheOthers) {
    const Backup backup = Backup::withoutRows();
    EXPECT_EQ(backup.listRoutine("autoblock").result, kListAbsent);
    EXPECT_EQ(backup.importRoutine("autoblock"), 0);
    EXPECT_EQ(liveRows(), kSampleRows);

    backup.set("AutoBlock_attempts", "3");
    EXPECT_EQ(backup.importRoutine("autoblock"), 0);
    EXPECT_THAT(liveRows(), ElementsAre("AutoBlock_attempts=3", "AutoBlock_attemptMin=0", "AutoBlock_expiredDay=0"));
}

TEST_F(AutoBlock, EveryFailureIsReported) {
    const Backup backup = Backup::ofRoutine("autoblock");
    failCall("QORVAutoBlockConfGet", {.times = 1});
    EXPECT_EQ(backup.exportRoutine("autoblock"), -1);
    failCall("QORVAutoBlockConfSet", {.times = 1});
    EXPECT_EQ(backup.importRoutine("autoblock"), -1);

    backup.sql("update confbkp_config_tb set value = NULL");
    EXPECT_EQ(backup.listRoutine("autoblock").result, kListError);
    EXPECT_EQ(backup.importRoutine("autoblock"), -1);

    backup.sql("drop table confbkp_config_tb");
    EXPECT_EQ(backup.exportRoutine("autoblock"), -1);
}

}  // namespace
