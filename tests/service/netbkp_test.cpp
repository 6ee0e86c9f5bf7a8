#include <algorithm>

#include <qorv/bandwidth_global.h>
#include <qorv/keyfile.h>
#include <qorv/share.h>
#include <qorv/systemd.h>

#include "support/backup.h"

namespace {

using NetBkp = OnSampleAppliance;

const Texts kNewSystemRows{
    "NetBKP_isEnableNetBkp=0", "NetBKP_rsyncSshdPort=22", "NetBKP_isRsync_Mode=0",    "NetBKP_isEnableS2S=0",
    "NetBKP_PairID=",          "NetBKP_PairName=",        "NetBKP_isEnablePendulo=0", "NetBKP_isEnableBandwidthLimit=0",
    "NetBKP_szBandwidthPlan=",
};

TEST_F(NetBkp, HasItsRowsAndLinesInOrder) {
    const Backup backup = Backup::ofRoutine("netbkp");
    EXPECT_THAT(
        backup.settings("NetBKP_"),
        ElementsAre("NetBKP_isEnableNetBkp=1", "NetBKP_rsyncSshdPort=2873", "NetBKP_isRsync_Mode=0",
                    "NetBKP_isEnableS2S=1", "NetBKP_PairID=c41d9e", "NetBKP_PairName=branch-office",
                    "NetBKP_isEnablePendulo=1", "NetBKP_isEnableBandwidthLimit=1", "NetBKP_szBandwidthPlan=weekdays"));
    EXPECT_THAT(backup.listRoutine("netbkp").lines,
                ElementsAre("service:service_rsync_enable=common:enabled", "service:rsync_sshd_port=2873",
                            "s2s:s2s_wiz_lbl_svr_pair=branch-office"));
    becomeFactoryAppliance();
    EXPECT_EQ(Backup::ofRoutine("netbkp").settings("NetBKP_"), kNewSystemRows);
}

// A process asks a support key once, so the model is set before anything asks.
TEST_F(NetBkp, AModelWithoutTheServiceExportsItOff) {
    setSupport("netbkp", false);
    EXPECT_THAT(Backup::ofRoutine("netbkp").settings("NetBKP_"), Contains("NetBKP_isEnableNetBkp=0"));
}

TEST_F(NetBkp, WithTheServiceOffAllThatStandsOnItIsOff) {
    QORVBandwidthGlobalConf bandwidth{.service = kGlobalBandwidthRsync, .isEnabled = 1, .uploadLimit = 77};
    ASSERT_EQ(QORVBandwidthGlobalConfSet(&bandwidth), 0);
    const Backup backup = Backup::withoutRows();
    backup.set("NetBKP_isEnablePendulo", "1");
    backup.set("NetBKP_isEnableS2S", "1");

    ASSERT_EQ(backup.importRoutine("netbkp"), 0);
    EXPECT_EQ(Backup::ofRoutine("netbkp").settings("NetBKP_"), kNewSystemRows);
    ASSERT_EQ(QORVBandwidthGlobalConfGet(kGlobalBandwidthRsync, &bandwidth), 0);
    EXPECT_EQ(bandwidth.uploadLimit, 77) << "what a backup does not carry stays";
}

TEST_F(NetBkp, OnlySwitchingItOnLinksOrMakesItsShare) {
    const Backup backup = Backup::ofRoutine("netbkp");
    const auto shareCallsOfImport = [&backup] {
        standin::startJournal();
        EXPECT_EQ(backup.importRoutine("netbkp"), 0);
        EXPECT_EQ(QORVSystemdEnableStatusGet("rsyncd"), 1);
        return callsOf({"QORVShareServiceLinkSet", "QORVShareDefaultShareCreate"});
    };
    EXPECT_THAT(shareCallsOfImport(), IsEmpty());
    QORVSystemdDisable("rsyncd");
    EXPECT_THAT(shareCallsOfImport(), ElementsAre("QORVShareServiceLinkSet(NetBackup, /volume1/NetBackup)"));
    becomeFactoryAppliance();
    EXPECT_THAT(shareCallsOfImport(),
                ElementsAre(testing::StartsWith("QORVShareDefaultShareCreate(NetBackup, /volume")));
    EXPECT_TRUE(BRIKShareIsAccessible("NetBackup"));
}

TEST_F(NetBkp, AStepThatFailsLeavesTheOthersRestoredAndFailsTheImport) {
    const Backup backup = Backup::ofRoutine("netbkp");
    const struct {
        const char* call;
        const char* argument;
        const char* row;  // As a new appliance has it, where the rest is the backup's.
    } cases[] = {
        {"BRIKCFileSetKeyValue", "/usr/qorv/etc/pendulo/server.conf", "NetBKP_isEnablePendulo=0"},
        {"QORVCSystemdEnableStatusGet", "rsyncd", "NetBKP_isEnableNetBkp=0"},
        {"BRIKCINFOSetKeyValue", "rsync_sshd_port", "NetBKP_rsyncSshdPort=22"},
    };
    for (const auto& [call, argument, row] : cases) {
        becomeFactoryAppliance();
        failCall(call, {.argument = argument});
        EXPECT_EQ(backup.importRoutine("netbkp"), -1) << call;
        releaseCall(call);
        Texts expected = backup.settings("NetBKP_");
        const std::string key = std::string(row).substr(0, std::string(row).find('='));
        std::ranges::replace_if(
            expected, [&](const std::string& kept) { return kept.starts_with(key + '='); }, row);
        EXPECT_EQ(Backup::ofRoutine("netbkp").settings("NetBKP_"), expected) << call;
    }
}

TEST_F(NetBkp, APortThatCannotBeReadFailsTheExport) {
    failCall("BRIKCFileGetKeyValue", {.argument = "rsync_sshd_port"});
    EXPECT_EQ(Backup::withoutRows().exportRoutine("netbkp"), -1);
    releaseCall("BRIKCFileGetKeyValue");
    BRIKCFileRemoveKey(kSystemSettings, "rsync_sshd_port");
    EXPECT_THAT(Backup::ofRoutine("netbkp").settings("NetBKP_"), Contains("NetBKP_rsyncSshdPort=22"));
}

}  // namespace
