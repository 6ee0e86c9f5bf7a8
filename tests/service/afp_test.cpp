#include <qorv/keyfile.h>
#include <qorv/systemd.h>

#include <qorvconf-backup/service/afp.h>

#include "support/backup.h"

namespace {

using Afp = OnSampleAppliance;

const Texts kAllOff{"AFP_isEnableAFP=0", "AFP_isEnableXferLog=0", "AFP_isEnableUmask=0", "AFP_isDisconnectQuick=0"};

TEST_F(Afp, GoesOutIsListedAndComesBack) {
    const Backup backup = Backup::ofRoutine("afp");
    EXPECT_THAT(backup.settings("AFP_"), ElementsAre("AFP_isEnableAFP=1", "AFP_isEnableXferLog=1",
                                                     "AFP_isEnableUmask=0", "AFP_isDisconnectQuick=1"));
    EXPECT_THAT(
        backup.listRoutine("afp").lines,
        ElementsAre("network:apple_enable=common:enabled", "service:service_afp_transfer_log=common:enabled",
                    "common:apply_default_umask=common:disabled", "network:apple_quick_disconnect=common:enabled"));

    becomeFactoryAppliance();
    ASSERT_EQ(Backup::ofRoutine("afp").settings("AFP_"), kAllOff);
    ASSERT_EQ(backup.importRoutine("afp"), 0);
    EXPECT_EQ(Backup::ofRoutine("afp").settings("AFP_"), backup.settings("AFP_"));
    EXPECT_EQ(QORVSystemdActiveStatusGet("atalk"), 0) << "an import starts no daemon";
}

TEST_F(Afp, ABackupWithoutItsRowsSwitchesItOff) {
    const Backup backup = Backup::withoutRows();
    const Listing listing = backup.listRoutine("afp");
    EXPECT_EQ(listing.result, kListPresent);
    EXPECT_THAT(listing.lines, ElementsAre("network:apple_enable=common:disabled"));

    ASSERT_EQ(backup.importRoutine("afp"), 0);
    EXPECT_EQ(Backup::ofRoutine("afp").settings("AFP_"), kAllOff);
}

TEST_F(Afp, OnlyAnExactYesCountsAsOn) {
    for (const auto& [value, flag] : {std::pair{"yes", "1"}, {"YES", "0"}, {"yes ", "0"}, {"", "0"}}) {
        BRIKCINFOSetKeyValue("afp_umask", value);
        EXPECT_THAT(Backup::ofRoutine("afp").settings("AFP_isEnableUmask"), ElementsAre(testing::EndsWith(flag)))
            << value;
    }
}

TEST_F(Afp, RowsAreMatchedExactlyAndTheLastOneWins) {
    const Backup backup = Backup::withoutRows();
    backup.sql(R"(insert into confbkp_config_tb values
        ('AFP_isEnableAFP', '0'), ('AFP_isEnableAFP', ' 1'), ('afp_isenablexferlog', '1'), ('AFP_isEnableUmask2', '1'),
        ('AFP_isDisconnectQuick', 'on'), ('AFP_TimeMachineShare', 'old'), ('AFP_TimeMachineShare', 'Bob''s Mac'))");

    ConfbkpAFPConf conf{};
    ASSERT_EQ(QORVConfbkpAFPQuery(backup.open().get(), &conf), 0);
    EXPECT_EQ(conf.isEnableAFP, 1);
    EXPECT_EQ(conf.isEnableXferLog + conf.isEnableUmask + conf.isDisconnectQuick, 0);
    EXPECT_STREQ(conf.timeMachineShare, "Bob's Mac");
    EXPECT_EQ(QORVConfbkpAFPDestory(&conf), 0);
    EXPECT_EQ(conf.timeMachineShare, nullptr);
}

TEST_F(Afp, TheLegacyRowDecidesOnBonjour) {
    const Backup backup = Backup::withoutRows();
    for (const int isOn : {1, 0}) {
        backup.set("AFP_isEnableBonjour", std::to_string(isOn));
        ASSERT_EQ(backup.importRoutine("afp"), 0);
        EXPECT_EQ(QORVSystemdEnableStatusGet("bonjour"), isOn);
    }
}

TEST_F(Afp, ANullValueFailsBeforeAnythingChanges) {
    const Backup backup = Backup::withoutRows();
    backup.sql("insert into confbkp_config_tb values('AFP_isEnableUmask', NULL)");
    EXPECT_EQ(backup.listRoutine("afp").result, kListError);
    EXPECT_EQ(backup.importRoutine("afp"), -1);
    EXPECT_EQ(QORVSystemdEnableStatusGet("atalk"), 1);
    EXPECT_THAT(systemLog(), testing::ContainsRegex("service/afp:[0-9]+ Got a bad key AFP_isEnableUmask"));
}

TEST_F(Afp, EveryFailureOfThePlatformIsReported) {
    const Backup backup = Backup::ofRoutine("afp");
    for (const char* call : {"BRIKCFileGetKeyValue", "QORVAFPDisconnectQuickGet"}) {
        failCall(call);
        EXPECT_EQ(Backup::withoutRows().exportRoutine("afp"), -1) << call;
        releaseCall(call);
    }
    for (const char* call : {"QORVCSystemdEnableInGenerator", "BRIKCINFOSetKeyValue", "QORVAFPDisconnectQuickSet",
                             "QORVCSystemdDisableInGenerator"}) {
        failCall(call);
        EXPECT_EQ(backup.importRoutine("afp"), -1) << call;
        releaseCall(call);
    }
}

TEST_F(Afp, ARowThatCannotBeWrittenFailsTheExport) {
    const Backup backup = Backup::withoutRows();
    backup.sql("drop table confbkp_config_tb");
    EXPECT_EQ(backup.exportRoutine("afp"), -1);
}

}  // namespace
