#include <filesystem>

#include <qorv/home.h>
#include <qorv/keyfile.h>
#include <qorv/share.h>
#include <standin/directory.h>

#include "support/backup.h"

namespace {

struct HomeService : OnFactoryAppliance {
    HomeService() { backup.set("Homeservice_isEnableHomeService", "1"); }

    static std::string homes() { return std::filesystem::read_symlink("/var/services/homes"); }
    static std::string switchOf(AUTH_TYPE origin) { return keyOf(kSystemSettings, homeServiceKey(origin)); }

    const Backup backup = Backup::withoutRows();
};

TEST_F(HomeService, GoesOutIsListedAndComesBack) {
    becomeSampleAppliance();
    const Backup sample = Backup::ofRoutine("homeservice");
    EXPECT_THAT(sample.settings("Homeservice"),
                ElementsAre("Homeservice_isEnableHomeService=1", "Homeservice_volumeID=1",
                            "Homeservice_isIncludeLDAPUser=0", "Homeservice_isIncludeDomainUser=0",
                            "Homeservice_isEnableRecycleBin=1", "Homeservice_volumePath=/volume1/homes"));
    setSupport("supportdomain", false);
    EXPECT_THAT(
        sample.listRoutine("homeservice").lines,
        ElementsAre("user:user_home_enable=common:enabled", "user:user_volume=1",
                    "ldap:ldap_user_home_enable=common:disabled", "share:share_enable_recycle_bin=common:enabled"));

    becomeFactoryAppliance();
    const Backup factory = Backup::ofRoutine("homeservice");
    EXPECT_THAT(factory.settings("Homeservice_volume"),
                ElementsAre("Homeservice_volumeID=0", "Homeservice_volumePath="));
    ASSERT_EQ(sample.importRoutine("homeservice"), 0);
    EXPECT_EQ(Backup::ofRoutine("homeservice").settings("Homeservice"), sample.settings("Homeservice"));

    ASSERT_EQ(factory.importRoutine("homeservice"), 0);
    EXPECT_EQ(switchOf(AUTH_LOCAL), "no");
    EXPECT_EQ(QORVRecycleHomeShareStatusGet(), 1) << "a service that was off brings nothing else along";
}

TEST_F(HomeService, GoesToTheBackupsVolumeOrElseToTheFirst) {
    for (const auto& [path, id, expected] : {std::tuple{"/volume10/homes", "2", "/volume10/homes"},
                                             {"", "10", "/volume10/homes"},
                                             {"/volume1/homes", "1", "/volume2/homes"},
                                             {"/volume3/homes", "3", "/volume2/homes"},
                                             {"/elsewhere", "10", "/volume2/homes"}}) {
        becomeFactoryAppliance();
        standin::removeVolume("/volume1");
        standin::putVolume({3, kLocationInternal, FsType::Ntfs, 1, 1, "/volume3", 1 << 30});
        standin::putVolume({10, kLocationInternal, FsType::Ext4, 1, 1, "/volume10", 1 << 30});
        backup.set("Homeservice_volumePath", path);
        backup.set("Homeservice_volumeID", id);
        ASSERT_EQ(backup.importRoutine("homeservice"), 0) << path;
        EXPECT_EQ(homes(), expected) << path;
    }
}

TEST_F(HomeService, HomesThatExistStayWhereTheyAre) {
    QORVShareDefaultShareCreate("homes", "/volume2/homes", 0);
    backup.set("Homeservice_volumePath", "/volume1/homes");
    ASSERT_EQ(backup.importRoutine("homeservice"), 0);
    ASSERT_EQ(backup.importRoutine("homeservice"), 0);
    EXPECT_THAT(callsOf({"QORVUserHomeEnablePure"}), ElementsAre("QORVUserHomeEnablePure(/volume2, 1)"));
}

TEST_F(HomeService, OnlyTheUsersOfAJoinedDirectoryGetHomes) {
    backup.set("Homeservice_isIncludeDomainUser", "1");
    backup.set("Homeservice_isIncludeLDAPUser", "1");
    BRIKCINFOSetKeyValue("remote_userhome", "yes");
    writeFile("/var/services/dirhomes", "");

    ASSERT_TRUE(standin::joinDomain());
    ASSERT_EQ(backup.importRoutine("homeservice"), 0);
    EXPECT_EQ(switchOf(AUTH_DOMAIN) + ' ' + switchOf(AUTH_LDAP), "yes no");
    EXPECT_EQ(keyOf(kSystemSettings, "remote_userhome"), "");
    EXPECT_EQ(std::filesystem::read_symlink("/var/services/dirhomes"), "/volume1/@fake_home_link");

    ASSERT_TRUE(standin::bindToLdap());
    ASSERT_EQ(backup.importRoutine("homeservice"), 0);
    EXPECT_EQ(switchOf(AUTH_DOMAIN) + ' ' + switchOf(AUTH_LDAP), "no yes");
}

TEST_F(HomeService, EveryFailureOfThePlatformIsReported) {
    for (const char* call : {"BRIKCFileGetKeyValue", "QORVMountVolAllEnum", "QORVShareGet", "QORVUserHomeEnablePure",
                             "QORVRecycleHomeShareStatusSet"}) {
        failCall(call);
        EXPECT_EQ(backup.importRoutine("homeservice"), -1) << call;
        releaseCall(call);
    }
    for (const char* call : {"QORVShareGet", "VolumePathParse", "BRIKCFileGetKeyValue"}) {
        failCall(call);
        EXPECT_EQ(Backup::withoutRows().exportRoutine("homeservice"), -1) << call;
        releaseCall(call);
    }
    failCall("QORVUserHomeDisable");
    EXPECT_EQ(Backup::withoutRows().importRoutine("homeservice"), -1);
}

TEST_F(HomeService, HomesForADirectorysUsersThatCannotBeSetFailTheRoutineAndNothingElse) {
    backup.set("Homeservice_isIncludeDomainUser", "1");
    backup.set("Homeservice_isEnableRecycleBin", "1");
    const std::pair<const char*, standin::Fault> cases[] = {
        {"QORVUserHomeEnablePure", {.argument = "2"}},
        {"BRIKCFileGetKeyValue", {.argument = "enableduserhome"}},
        {"BRIKCINFORemoveKey", {}},
        {"QORVUserHomeDisablePure", {.argument = "8"}},
    };
    for (const auto& [call, fault] : cases) {
        SCOPED_TRACE(call);
        becomeFactoryAppliance();
        ASSERT_TRUE(standin::joinDomain());
        failCall(call, fault);
        EXPECT_EQ(backup.importRoutine("homeservice"), -1);
        releaseCall(call);
        EXPECT_EQ(switchOf(AUTH_LOCAL), "yes");
        EXPECT_EQ(QORVRecycleHomeShareStatusGet(), 1);
    }
}

}  // namespace
