#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <future>

#include <qorv/keyfile.h>

#include <qorvconf-backup/backup.h>

#include "support/backup.h"

using QORV::Backup::ConfigBackup;

namespace {

struct Export : OnSampleAppliance {
    // A failed export must leave the earlier archive, and nothing else.
    static void expectFailureToLeaveOnly(const Texts& names, const std::string& archive) {
        const std::string earlier = contentOf(archive);
        EXPECT_FALSE(ConfigBackup::exportKfg(archive));
        EXPECT_EQ(contentOf(archive), earlier);
        EXPECT_EQ(namesIn(std::filesystem::path(archive).parent_path()), names);
        EXPECT_THAT(namesIn("/volume1/@tmp"), IsEmpty());
    }
};

TEST_F(Export, TheArchiveIsReadableWithPlainTools) {
    ASSERT_TRUE(ConfigBackup::exportKfg("/tmp/new/backup.kfg"));
    EXPECT_EQ(modeOf("/tmp/new/backup.kfg"), 0600);
    EXPECT_THAT(namesIn("/volume1/@tmp"), IsEmpty());
    const Texts members = standin::split(shell("xz -dc /tmp/new/backup.kfg | tar --full-time -tv").out, "\n");
    EXPECT_THAT(members, testing::Each(HasSubstr(" 1970-01-01 00:00:00 ConfigBkp/")));
    EXPECT_THAT(members, Contains(testing::EndsWith("ConfigBkp/_Qorv_ConfBkp.db")));

    const Backup backup = Backup::ofThisAppliance();
    EXPECT_EQ(contentOf(backup.folder() + "/config_info"), contentOf(Backup::withoutRows().folder() + "/config_info"));
    const char* schema = "select sql from sqlite_master where type = 'table'";
    EXPECT_THAT(backup.sql(schema), testing::SizeIs(24));
    EXPECT_EQ(backup.sql(schema), Backup::withoutRows().sql(schema));
    EXPECT_THAT(backup.settings("AFP_"), Contains("AFP_isEnableAFP=1"));
}

TEST_F(Export, AnUnchangedApplianceGivesTheSameBytes) {
    ASSERT_TRUE(ConfigBackup::exportKfg("/tmp/first.kfg"));
    ASSERT_TRUE(ConfigBackup::exportKfg("/tmp/second.kfg"));
    EXPECT_TRUE(contentOf("/tmp/first.kfg") == contentOf("/tmp/second.kfg"));

    BRIKCINFOSetKeyValue("afp_umask", "yes");
    chmod("/tmp/second.kfg", 0640);
    ASSERT_TRUE(ConfigBackup::exportKfg("/tmp/second.kfg"));
    EXPECT_FALSE(contentOf("/tmp/first.kfg") == contentOf("/tmp/second.kfg"));
    EXPECT_EQ(modeOf("/tmp/second.kfg"), 0640);
}

// A library writes nothing to standard error, which its caller may not own: a cron job mails it.
TEST_F(Export, WithoutAPathItIsNamedByHostAndDateAndWritesNothingToStandardError) {
    const CommandResult again = shell("cd /root && qorv-manage export && qorv-manage export");
    EXPECT_EQ(again.status, 0);
    EXPECT_THAT(again.err, IsEmpty());
    EXPECT_THAT(namesIn("/root"), ElementsAre(testing::MatchesRegex("atlas_2[0-9]{7}\\.kfg")));
}

TEST_F(Export, ShareOnlyLeavesTheOtherServicesOut) {
    BRIKCINFOSetKeyValue("confbkp_share_only", "yes");
    const Backup shareOnly = Backup::ofThisAppliance();
    const Backup sharesAlone = Backup::ofRoutine("share");
    const Backup empty = Backup::withoutRows();

    const char* schema = "select sql from sqlite_master order by name";
    EXPECT_EQ(shareOnly.sql(schema), empty.sql(schema));
    EXPECT_EQ(contentOf(shareOnly.folder() + "/config_info"), contentOf(empty.folder() + "/config_info"));
    EXPECT_EQ(namesIn(shareOnly.folder()), namesIn(sharesAlone.folder()));
    EXPECT_THAT(shareOnly.sql("select share_name from confbkp_share_tb"), Contains("photo"));
    for (const std::string& table : shareOnly.sql("select name from sqlite_master where type = 'table'")) {
        EXPECT_EQ(shareOnly.sql("select * from " + table), sharesAlone.sql("select * from " + table)) << table;
    }
}

TEST_F(Export, AValueThatCannotBeReadFailsIt) {
    writeFile("/tmp/out/backup.kfg", "earlier");
    for (const char* key : {"confbkp_share_only", "os_name"}) {
        failCall("BRIKCFileGetKeyValue", {.argument = key});
        expectFailureToLeaveOnly({"backup.kfg"}, "/tmp/out/backup.kfg");
        releaseCall("BRIKCFileGetKeyValue");
    }
}

// The platform answers 0 both for "not offered" and for a lookup that failed; a backup without the folders' or the
// volumes' quotas that says it succeeded would lose them. The first is kept once answered, so it comes first.
TEST_F(Export, ASupportLookupThatFailsFailsIt) {
    writeFile("/tmp/out/backup.kfg", "earlier");
    const std::pair<const char*, const char*> cases[] = {
        {"support_share_quota", "BRIKCSupportGet(support_share_quota) failed"},
        {"supportquota", "QORVSupportQUOTA() failed"},
    };
    for (const auto& [key, logged] : cases) {
        failCall("BRIKCSupportGet", {.argument = key});
        expectFailureToLeaveOnly({"backup.kfg"}, "/tmp/out/backup.kfg");
        releaseCall("BRIKCSupportGet");
        EXPECT_THAT(systemLog(), HasSubstr(logged)) << key;
    }
    EXPECT_TRUE(ConfigBackup::exportKfg("/tmp/out/backup.kfg"));
}

TEST_F(Export, AFailingServiceAbandonsIt) {
    writeFile("/tmp/out/backup.kfg", "earlier");
    failCall("QORVAFPDisconnectQuickGet");
    expectFailureToLeaveOnly({"backup.kfg"}, "/tmp/out/backup.kfg");
    EXPECT_THAT(systemLog(), HasSubstr("Fail to export [afp]"));
}

TEST_F(Export, AFullTargetDiskFailsIt) {
    const SmallDisk disk("/tmp/out", 256);
    ASSERT_TRUE(ConfigBackup::exportKfg("/tmp/out/backup.kfg"));
    disk.fill();
    expectFailureToLeaveOnly({"backup.kfg", "filler"}, "/tmp/out/backup.kfg");
}

TEST_F(Export, AWorkingDiskThatFillsUpMidwayFailsIt) {
    const SmallDisk disk("/volume1/@tmp", 4096);
    standin::holdCall("QORVAFPDisconnectQuickGet");
    auto exported = std::async(std::launch::async, [] { return ConfigBackup::exportKfg("/tmp/backup.kfg"); });
    ASSERT_TRUE(eventually([] { return !callsOf({"QORVAFPDisconnectQuickGet"}).empty(); }));
    disk.fill();
    releaseCall("QORVAFPDisconnectQuickGet");

    EXPECT_FALSE(exported.get());
    EXPECT_THAT(namesIn("/tmp"), Not(Contains("backup.kfg")));
    EXPECT_THAT(namesIn("/volume1/@tmp"), ElementsAre("filler"));
}

// What an export that died left is swept only by one that runs alone, and only what such an export makes.
TEST_F(Export, SweepsWhatDeadExportsLeftAndNothingElse) {
    // Beside a live export nothing is swept: its folder would look the same as those.
    standin::holdCall("QORVAFPDisconnectQuickGet");
    auto live = std::async(std::launch::async, [] { return ConfigBackup::exportKfg("/tmp/live.kfg"); });
    ASSERT_TRUE(eventually([] { return !callsOf({"QORVAFPDisconnectQuickGet"}).empty(); }));
    const Texts left = {"/volume1/@tmp/confbkp_ab12CD", "/tmp/confbkp_Zz0099", "/tmp/out/.confbkp_archive_ab12CD"};
    for (const std::string& path : left) {
        writeFile(path.starts_with("/tmp/out") ? path : path + "/ConfigBkp/_Qorv_ConfBkp.db", "hashes");
    }
    const Texts others = {"/volume1/@tmp/confbkp_other", "/tmp/out/.confbkp_ab12CD", "/tmp/out/confbkp_ab12CD"};
    for (const std::string& path : others) {
        writeFile(path, "another writer's");
    }
    standin::startJournal();
    auto beside = std::async(std::launch::async, [] { return ConfigBackup::exportKfg("/tmp/out/backup.kfg"); });
    ASSERT_TRUE(eventually([] { return !callsOf({"QORVAFPDisconnectQuickGet"}).empty(); }));
    releaseCall("QORVAFPDisconnectQuickGet");
    EXPECT_TRUE(live.get());
    EXPECT_TRUE(beside.get());
    for (const std::string& path : left) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }

    ASSERT_TRUE(ConfigBackup::exportKfg("/tmp/out/backup.kfg"));
    for (const std::string& path : left) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    for (const std::string& path : others) {
        EXPECT_EQ(contentOf(path), "another writer's") << path;
    }
}

// An export works on the first volume with room, which need not be the one that a dead export worked on.
TEST_F(Export, SweepsADeadExportOnAnyVolume) {
    writeFile("/volume2/@tmp/confbkp_ab12CD/ConfigBkp/_Qorv_ConfBkp.db", "hashes");
    ASSERT_TRUE(ConfigBackup::exportKfg("/tmp/backup.kfg"));
    EXPECT_THAT(namesIn("/volume2/@tmp"), IsEmpty());
}

TEST_F(Export, TarsOutcomeIsKnownToACallerThatIgnoresSigchld) {
    const SmallDisk disk("/tmp/out", 256);
    std::signal(SIGCHLD, SIG_IGN);
    EXPECT_TRUE(ConfigBackup::exportKfg("/tmp/out/backup.kfg"));
    disk.fill();
    expectFailureToLeaveOnly({"backup.kfg", "filler"}, "/tmp/out/backup.kfg");
    std::signal(SIGCHLD, SIG_DFL);
}

}  // namespace
