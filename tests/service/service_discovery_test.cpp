#include <qorv/systemd.h>
#include <standin/discovery.h>

#include "support/backup.h"

namespace {

using standin::kTimeMachineAnnouncement;
using Discovery = OnSampleAppliance;

constexpr char kRoutine[] = "file_svc_adv";

const Texts kSampleRows{
    "SD_isEnableSSDP=0",           "SD_isEnableWSTransfer=1",          "SD_isEnableAvahi=1",
    "SD_isEnableBonjourPrinter=0", "SD_isEnableAFPTimeMachine=0",      "SD_isEnableSMBTimeMachine=1",
    "ADV_isEnableReflinkCopy=1",   "SD_TimeMachineShares=timemachine",
};

TEST_F(Discovery, ABackupWithoutItsRowsStandsForThisSystem) {
    const Backup backup = Backup::withoutRows();
    EXPECT_THAT(
        backup.listRoutine(kRoutine).lines,
        ElementsAre("service:enable_ssdp=common:disabled", "service:enable_avahi=common:enabled",
                    "network:bonjourPrinter_enable=common:disabled", "service:afp_time_machine_enable=common:disabled",
                    "service:smb_time_machine_enable=common:enabled", "share:share_reflink_copy=common:enabled"));
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_EQ(Backup::ofRoutine(kRoutine).settings(""), kSampleRows);
}

TEST_F(Discovery, SharesJoinThoseHereAndNoneIsAddedTwice) {
    const Backup backup = Backup::withoutRows();
    backup.sql(R"(insert into confbkp_config_tb values
        ('SD_TimeMachineShares', 'laptops'), ('SD_TimeMachineShares', 'timemachine'), ('AFP_TimeMachineShare', 'laptops'))");
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_THAT(Backup::ofRoutine(kRoutine).settings("SD_TimeMachineShares"),
                ElementsAre("SD_TimeMachineShares=timemachine", "SD_TimeMachineShares=laptops"));
    EXPECT_THAT(contentOf(kTimeMachineAnnouncement), HasSubstr("laptops"));
}

TEST_F(Discovery, TheAfpRowsOfAnOlderBackupSwitchTheAnnouncerOn) {
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"AFP_TimeMachineShare", "macs", "service:afp_time_machine_enable", "SD_TimeMachineShares=macs"},
        {"AFP_isEnableBonjour", "1", "network:bonjourPrinter_enable", "SD_isEnableBonjourPrinter=1"},
    };
    for (const auto& [key, value, label, row] : cases) {
        becomeFactoryAppliance();
        const Backup backup = Backup::ofRoutine(kRoutine);
        EXPECT_THAT(backup.listRoutine(kRoutine).lines, testing::SizeIs(3));
        backup.set(key, value);
        ASSERT_EQ(backup.importRoutine(kRoutine), 0);

        const Backup restored = Backup::ofRoutine(kRoutine);
        EXPECT_THAT(restored.settings("SD_"), testing::IsSupersetOf({"SD_isEnableAvahi=1", row}));
        EXPECT_THAT(restored.listRoutine(kRoutine).lines, Contains(label + std::string("=common:enabled")));
        EXPECT_EQ(backup.listRoutine(kRoutine).lines, restored.listRoutine(kRoutine).lines);
    }
}

TEST_F(Discovery, TimeMachineIsAnnouncedOnlyWhenItIsOnAndHasAShare) {
    const Backup backup = Backup::withoutRows();
    backup.set("SD_isEnableSMBTimeMachine", "0");
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_EQ(modeOf(kTimeMachineAnnouncement), -1);

    becomeFactoryAppliance();
    writeFile(kTimeMachineAnnouncement, "stale");
    backup.set("SD_isEnableSMBTimeMachine", "1");
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_EQ(modeOf(kTimeMachineAnnouncement), -1);
}

TEST_F(Discovery, ReflinkCopyNeedsBtrfs) {
    setSupport("support_btrfs", false);
    const Backup backup = Backup::withoutRows();
    backup.set("ADV_isEnableReflinkCopy", "0");
    EXPECT_THAT(backup.listRoutine(kRoutine).lines, Not(Contains(HasSubstr("reflink"))));
    ASSERT_EQ(backup.importRoutine(kRoutine), 0);
    EXPECT_EQ(Backup::ofRoutine(kRoutine).settings(""), kSampleRows);
}

TEST_F(Discovery, HasTheLastWordOnBonjour) {
    const Backup backup = Backup::withoutRows();
    backup.set("SD_isEnableBonjourPrinter", "1");
    ASSERT_EQ(restore(backup.archive(), {.services = {kRoutine, "afp"}}).result, ConfigRestore::kOk);
    EXPECT_EQ(QORVSystemdActiveStatusGet("bonjour"), 1);
}

}  // namespace
