/*
 * Checks the ftp routine by importing edited backups and reading the result back through a new
 * export, so both sides are compared as the same FTP_ rows. Besides the plain round trip it covers
 * how older backup formats are read, which rows are refused, and when the firewall has to be
 * reloaded. Most tests start from the sample appliance of the fixture. The two tests after a death
 * set up their own appliance, kill a restore at a chosen call and run it again, where the second
 * run has to make up for what the first left undone.
 */
#include <cstring>

#include <qorv/ftp.h>
#include <qorv/keyfile.h>
#include <qorv/systemd.h>

#include "support/backup.h"
#include "support/dying_restore.h"

namespace {

using testing::IsSupersetOf;

struct Ftp : OnSampleAppliance {
    // The live settings are read by exporting them, so a fault in the export shows up here as
    // well.
    static Texts liveRows() { return Backup::ofRoutine("ftp").settings("FTP_"); }

    // The keys go into the statement as they stand, so the caller writes the quotes and the
    // commas.
    static void removeRows(const Backup& backup, const std::string& keys) {
        backup.sql("delete from confbkp_config_tb where key in (" + keys + ")");
    }
};

TEST_F(Ftp, HasItsRowsAndLinesInOrder) {
    const Backup backup = Backup::ofRoutine("ftp");
    EXPECT_EQ(
        backup.settings("FTP_"),
        standin::split("FTP_isEnableFTP=1;FTP_port=2121;FTP_lowPort=55600;FTP_highPort=55699;FTP_isReportInPSAV=1;"
                       "FTP_szExtIP=203.0.113.21;FTP_isEnableUTF8=1;FTP_isUseUTF8=1;FTP_isEnableLog=1;"
                       "FTP_isEnableSSL=3;FTP_limit_connection=8;FTP_upload_limit=500;FTP_download_limit=2000;"
                       "FTP_isChroot=0;FTP_isEnableAnon=1;FTP_szChrootAnon=photo;FTP_szChrootUidList=1028,1026;"
                       "FTP_szChrootRuleList=1:1028:/home\n0:65536:/home\n1:1027:/documents\n1:1026:/home;"
                       "FTP_isEnableFXP=0;FTP_timeout=900;FTP_isEnableFIPS=1;FTP_isEnableBandwidthLimit=1;"
                       "FTP_isEnableSFTP=1;FTP_sftp_port=2115;FTP_szBandwidthPlan=office hours;"
                       "FTP_szModifyTimeStd=local;FTP_isEnableASCII=0;FTP_isEnableUmask=1;"
                       "FTP_isEnableFlowControl=1;FTP_isEnableAnonChroot=1",
                       ";"));
    // The lines have an order of their own, unlike that of the rows: sftp_enabled comes third
    // here, though its row stands far down. Numbers appear as they are, and the two passive ports
    // are joined into one range.
    EXPECT_EQ(backup.listRoutine("ftp").lines, standin::split(R"(ftp:ftp_enable=common:enabled
ftp:ftpes_enabled=common:enabled
ftp:sftp_enabled=common:enabled
ftp:ftp_port=2121
confbackup:confbkp_sftp_port=2115
ftp:ftp_pasv_port_range=55600 ~ 55699
ftp:ftp_pasv_ext_ip=common:enabled
ftp:ftp_utf8_desc=ftp:ftp_utf8_forced
ftp:ftp_xferlog=common:enabled
ftp:ftp_enable_max_conn_per_ip=8
ftp:ftp_flow_ctrl=common:enabled
ftp:ftp_max_upload=500
ftp:ftp_max_download=2000
ftp:ftp_user_chroot=common:disabled
ftp:ftp_anonymous=common:enabled
ftp:ftp_anonymous_chroot=common:enabled
ftp:ftp_root_dir=photo
common:apply_default_umask=common:enabled
ftp:fxp_enable=common:disabled
ftp:fips_enable=common:enabled
ftp:ftp_timeout=900
bandwidth:bandwidth_enable=common:enabled
ftp:ftp_support_ascii_mode=common:disabled
ftp:ftp_modify_time_std=ftp:ftp_local_time)",
                                                              "\n"));
}

TEST_F(Ftp, ListsDefaultsInWordsAndAnOlderBackupInItsOwnWay) {
    const Backup backup = Backup::withoutRows();
    // Only five rows are given, so the other lines show how a missing row is listed: no port range
    // gives the default port text and no UTF-8 row the disabled text. Port 22 is put in words as
    // the port shared with SSH. A time standard that is not known, as mars, gets no line at all.
    backup.sql(R"(insert into confbkp_config_tb values ('FTP_isEnableFTP', 1), ('FTP_sftp_port', 22),
        ('FTP_isEnableAnon', 1), ('FTP_szChrootAnon', 'public'), ('FTP_szModifyTimeStd', 'mars'))");
    EXPECT_THAT(
        backup.listRoutine("ftp").lines,
        testing::AllOf(IsSupersetOf({"confbackup:confbkp_sftp_port=ftp:sftp_ssh_same_port",
                                     "ftp:ftp_pasv_port_range=service:service_dl_default_port",
                                     "ftp:ftp_utf8_desc=ftp:ftp_utf8_disabled", "ftp:ftp_anonymous_chroot=public"}),
                       Contains(HasSubstr("flow_ctrl")).Times(1), Not(Contains(HasSubstr("root_dir"))),
                       Not(Contains(HasSubstr("modify_time")))));

    // Without this row there was a single flow control line. With it, an enabled line and a
    // disabled line both appear, and both are expected.
    backup.set("FTP_isEnableFlowControl", "1");
    EXPECT_THAT(backup.listRoutine("ftp").lines,
                IsSupersetOf({"ftp:ftp_flow_ctrl=common:enabled", "ftp:ftp_flow_ctrl=common:disabled"}));
}

TEST_F(Ftp, ABackupWithoutItsRowsSwitchesItOff) {
    const Backup backup = Backup::withoutRows();
    // Only the encryption mode is stored. Without the row that enables FTP, all three protocols
    // are listed and restored as off, even though mode 3 was given.
    backup.set("FTP_isEnableSSL", "3");
    EXPECT_THAT(backup.listRoutine("ftp").lines,
                ElementsAre("ftp:ftp_enable=common:disabled", "ftp:ftpes_enabled=common:disabled",
                            "ftp:sftp_enabled=common:disabled"));
    ASSERT_EQ(backup.importRoutine("ftp"), 0);
    // Missing rows are not treated alike: the timeout falls to 300 and the rule list becomes
    // empty, while the external address keeps the sample's value.
    EXPECT_THAT(liveRows(), IsSupersetOf({"FTP_isEnableSSL=0", "FTP_isEnableSFTP=0", "FTP_timeout=300",
                                          "FTP_szChrootRuleList=", "FTP_szExtIP=203.0.113.21"}));
    EXPECT_EQ(QORVSystemdEnableStatusGet("ftpd"), 0);
}

TEST_F(Ftp, WhatABackupIsTooOldToHoldStaysAsItIs) {
    const Backup backup = Backup::ofRoutine("ftp");
    const Texts before = liveRows();
    // These four rows are the ones that may be missing without any effect. The other rows equal
    // the live settings, so a changed live row can only come from a missing one being given a
    // default.
    removeRows(backup, "'FTP_isEnableFlowControl', 'FTP_isEnableAnonChroot', 'FTP_szModifyTimeStd', 'FTP_szExtIP'");
    ASSERT_EQ(backup.importRoutine("ftp"), 0);
    EXPECT_EQ(liveRows(), before);

    backup.set("FTP_isEnableAnon", "0");
    ASSERT_EQ(backup.importRoutine("ftp"), 0);
    QORVFTPConf live{};
    ASSERT_EQ(QORVFTPConfGet(&live), 0);
    // The row for the anonymous chroot is still missing, yet it does not stay on here: turning
    // anonymous access off turns it off too.
    EXPECT_EQ(live.anonymousChroot, 0);
}

TEST_F(Ftp, OfTheTlsOnlyFlagAndTheModeTheLaterRowWins) {
    const Backup backup = Backup::ofRoutine("ftp");
    // The passes share one backup, so rows build up. It starts with mode 3; the flag set to 1
    // turns that into 2, the flag set to 0 gives 3, and a mode of 1 set after the flag counts as
    // it stands.
    for (const auto& [key, value, mode] :
         {std::tuple{"FTP_isSSL_Only", "1", "2"}, {"FTP_isSSL_Only", "0", "3"}, {"FTP_isEnableSSL", "1", "1"}}) {
        backup.set(key, value);
        ASSERT_EQ(backup.importRoutine("ftp"), 0);
        EXPECT_THAT(liveRows(), Contains(std::string("FTP_isEnableSSL=") + mode));
        EXPECT_EQ(QORVSystemdEnableStatusGet("ftpd"), 1);
    }
}

TEST_F(Ftp, TheNewestOfTheThreeChrootFormsCounts) {
    const Backup backup = Backup::withoutRows();
    // The oldest form names users, so uids have to be found for them. For robert the expected 1027
    // is the number put into the backup's own user table here.
    backup.sql("insert into confbkp_user_tb(name, uid) values('robert', 1027)");
    // Oldest form first: each pass adds a newer row while the older ones stay. Uid 4711 yields no
    // rule, and the rest of its list is still used. The last, empty rule list must win over both
    // older forms, so empty is not the same as missing.
    const std::tuple<const char*, const char*, std::string> forms[] = {
        {"FTP_szChrootList", "robert,alice", "1:1027:/home\n1:1026:/home"},
        {"FTP_szChrootUidList", "4711,1028", "1:1028:/home"},
        {"FTP_szChrootRuleList", "", ""},
    };
    for (const auto& [key, value, rules] : forms) {
        backup.set(key, value);
        ASSERT_EQ(backup.importRoutine("ftp"), 0) << systemLog();
        EXPECT_THAT(liveRows(), Contains("FTP_szChrootRuleList=" + rules));
    }

    removeRows(backup, "'FTP_szChrootRuleList'");
    // With the rule list gone the older forms count again, and a failure to save what they give
    // has to fail the import.
    failCall("QORVUISetFTPChrootList");
    EXPECT_EQ(backup.importRoutine("ftp"), -1);
}

// As a peer writes it: a line that the platform cannot read is carried whole, and only the uid list lacks it.
TEST_F(Ftp, ARuleThatThePlatformCannotReadIsCarriedWhole) {
    const std::string rules = "1:1028:/home\nu:bob:/documents\n1:1026:/home";
    const Backup backup = Backup::ofRoutine("ftp");
    backup.set("FTP_szChrootRuleList", rules);
    becomeFactoryAppliance();
    ASSERT_EQ(backup.importRoutine("ftp"), 0) << systemLog();
    EXPECT_THAT(liveRows(),
                IsSupersetOf({"FTP_szChrootRuleList=" + rules, std::string("FTP_szChrootUidList=1028,1026")}));
    EXPECT_THAT(systemLog(), HasSubstr("QORVFTPChrootRuleParse() failed, rule=[u:bob:/documents]"));
}

// A root that climbs out, or an anonymous root that is no folder below the shared folders, is refused and fails the
// routine; every other rule, and the rest of the settings, come in.
TEST_F(Ftp, ARootThatClimbsOutIsRefused) {
    // A null message stands for a case that must succeed. For the others the message is the text
    // expected in the log, and the import must return -1.
    const struct {
        std::string rules;
        const char* anonymousRoot;
        std::string savedRules;
        const char* savedRoot;
        const char* message;
    } cases[] = {
        {"1:1028:/home\n1:1028:/../../..\n1:1026:/home", "public", "1:1028:/home\n1:1026:/home", "public",
         "Refused the chroot rule [1:1028:/../../..]"},
        {"1:1027:/documents/../../etc\nconfine/../../everybody", "public", "", "public", "its path climbs out"},
        {"1:1028:/home", "../../etc", "1:1028:/home", "photo", "The folder of the FTP anonymous root in the backup"},
        {"1:1028:/home", "/etc", "1:1028:/home", "photo", "The folder of the FTP anonymous root in the backup"},
        {"1:1028:/home", "/", "1:1028:/home", "photo", "The folder of the FTP anonymous root in the backup"},
        {"1:1028:/home", "photo/uploads/", "1:1028:/home", "photo/uploads/", nullptr},
        {"1:1028:/home/..hidden\n1:1026:/home/a..b/", "..public..", "1:1028:/home/..hidden\n1:1026:/home/a..b/",
         "..public..", nullptr},
    };
    for (const auto& [rules, anonymousRoot, savedRules, savedRoot, message] : cases) {
        becomeSampleAppliance();
        const Backup backup = Backup::ofRoutine("ftp");
        backup.set("FTP_szChrootRuleList", rules);
        backup.set("FTP_szChrootAnon", anonymousRoot);
        // The sample has 900, so 1200 in the live rows proves that the settings were stored in
        // spite of a refused rule or root.
        backup.set("FTP_timeout", "1200");
        EXPECT_EQ(backup.importRoutine("ftp"), message ? -1 : 0) << rules;
        EXPECT_THAT(liveRows(),
                    IsSupersetOf({"FTP_szChrootRuleList=" + savedRules, "FTP_szChrootAnon=" + std::string(savedRoot),
                                  std::string("FTP_timeout=1200")}))
            << rules;
        if (message) {
            EXPECT_THAT(systemLog(), HasSubstr(message)) << rules;
        }
    }
}

TEST_F(Ftp, UserChrootNeedsTheHomeService) {
    const Backup backup = Backup::ofRoutine("ftp");
    backup.set("FTP_isChroot", "1");
    // The rest of the backup is fine; the missing home service alone must fail the import, and the
    // same backup succeeds once the service is on.
    BRIKCINFOSetKeyValue("userHomeEnable", "no");
    EXPECT_EQ(backup.importRoutine("ftp"), -1);
    EXPECT_THAT(systemLog(), HasSubstr("Failed to set FTPUserChroot since UserHome is disabled"));

    BRIKCINFOSetKeyValue("userHomeEnable", "yes");
    EXPECT_EQ(backup.importRoutine("ftp"), 0);
    EXPECT_THAT(liveRows(), Contains("FTP_isChroot=1"));
}

// Blanks and a sign may lead a number, as C reads one, and its leading digits count: trailing text is logged and
// passed over.
TEST_F(Ftp, ANumberReadsItsLeadingDigits) {
    const Backup backup = Backup::ofRoutine("ftp");
    for (const char* port : {"2121abc", "2121 ", "2121\nX", "2121.5"}) {
        // The log is emptied for each value, or the message of the previous one would satisfy the
        // check.
        writeFile(standin::kSystemLog, "");
        backup.set("FTP_port", port);
        EXPECT_EQ(backup.listRoutine("ftp").result, kListPresent) << port;
        EXPECT_EQ(backup.importRoutine("ftp"), 0) << port;
        EXPECT_THAT(liveRows(), Contains("FTP_port=2121")) << port;
        EXPECT_THAT(systemLog(), HasSubstr("FTP_port has other text after its digits; its leading digits [2121]"));
    }

    // Blanks, a plus sign and zeros in front are accepted, and leading zeros do not make the
    // number octal: 002200 is 2200.
    for (const char* port : {" 2200", "+2200", "002200"}) {
        backup.set("FTP_port", port);
        EXPECT_EQ(backup.importRoutine("ftp"), 0) << port;
        EXPECT_THAT(liveRows(), Contains("FTP_port=2200")) << port;
    }
}

TEST_F(Ftp, DoesNotMoveOntoAnotherServicesPort) {
    const Backup backup = Backup::ofRoutine("ftp");
    const Texts before = liveRows();
    backup.set("FTP_port", "445");
    // The changed timeout would show in the live rows if anything were stored before the port was
    // found to be taken.
    backup.set("FTP_timeout", "5");
    EXPECT_EQ(backup.importRoutine("ftp"), -1);
    EXPECT_THAT(systemLog(), HasSubstr("Port Conflict!"));
    EXPECT_EQ(liveRows(), before);

    // With FTP switched off its port is not held against it, so the same backup now succeeds
    // although it still names 445.
    backup.set("FTP_isEnableFTP", "0");
    EXPECT_EQ(backup.importRoutine("ftp"), 0);
}

TEST_F(Ftp, TheFirewallIsReloadedForAChangedPortAndAFailedReloadFailsTheImportAtItsEnd) {
    const Backup backup = Backup::ofRoutine("ftp");
    backup.set("FTP_szChrootRuleList", "1:1028:/home");
    // With every reload failing, the result shows whether one was tried: -1 if so, 0 if not.
    failCall("QORVFwRuleHup");
    // Each pass changes one more port to 3000 while the appliance keeps those of earlier passes,
    // so exactly one port differs each time. The SFTP port comes first and must not cause a
    // reload.
    for (const auto& [key, reloads] :
         {std::pair{"FTP_sftp_port", 0}, {"FTP_port", 1}, {"FTP_lowPort", 1}, {"FTP_highPort", 1}}) {
        standin::startJournal();
        // The unit and the rule list are reset in every pass, so finding both restored shows that
        // the failed reload did not cut the import short.
        QORVSystemdDisable("ftpd");
        ASSERT_EQ(QORVUISetFTPChrootList(""), 0);
        backup.set(key, "3000");
        EXPECT_EQ(backup.importRoutine("ftp"), reloads ? -1 : 0) << key;
        EXPECT_THAT(callsOf({"QORVFwRuleHup"}), testing::SizeIs(reloads)) << key;
        EXPECT_THAT(liveRows(), IsSupersetOf(Texts{"FTP_szChrootRuleList=1:1028:/home", key + std::string("=3000")}))
            << key;
        EXPECT_EQ(QORVSystemdEnableStatusGet("ftpd"), 1) << key;
    }
}

// A restore that stored the backup's ports and died before it reloaded the firewall: run again, it still reloads it.
TEST(FtpAfterADeath, ReloadsTheFirewallForThePortsThatTheDeadRunStored) {
    becomeSampleAppliance();
    const std::string archive = Backup::ofThisAppliance().archive();
    becomeFactoryAppliance();
    const Texts factory = Backup::ofRoutine("ftp").settings("FTP_port");
    restoreDyingAt(archive, {.services = {"ftp"}}, "QORVFwRuleHup");
    const Texts stored = Backup::ofRoutine("ftp").settings("FTP_port");
    // This proves that the dead run had already stored the ports. The next run therefore finds
    // them equal to the backup's, and comparing live ports alone would give it no reason to
    // reload.
    ASSERT_NE(stored, factory);

    standin::startJournal();
    restore(archive, {.services = {"ftp"}});
    EXPECT_THAT(callsOf({"QORVFwRuleHup"}), ElementsAre("QORVFwRuleHup()"));
    EXPECT_EQ(Backup::ofRoutine("ftp").settings("FTP_port"), stored);
}

// A restore of the sample's own backup died after it noted the FTP ports, which were the backup's; the administrator
// then moved the service to another port. Run again, the restore moves it back and reloads the firewall for it.
TEST(FtpAfterADeath, ReloadsTheFirewallForPortsChangedByHandSince) {
    becomeSampleAppliance();
    const std::string archive = Backup::ofThisAppliance().archive();
    const Texts ports = Backup::ofRoutine("ftp").settings("FTP_port");
    // The restore dies at the call that stores the settings, so the ports are still the sample's,
    // which are also those of the backup.
    restoreDyingAt(archive, {.services = {"ftp"}}, "QORVFTPConfSet");
    QORVFTPConf byHand{};
    ASSERT_EQ(QORVFTPConfGet(&byHand), 0);
    // The ports noted by the dead run equal the backup's; only the live port, now 2100, shows that
    // there is a change to reload for.
    std::strcpy(byHand.port, "2100");
    ASSERT_EQ(QORVFTPConfSet(byHand), 0);

    standin::startJournal();
    EXPECT_EQ(restore(archive, {.services = {"ftp"}}).result, ConfigRestore::kOk);
    EXPECT_THAT(callsOf({"QORVFwRuleHup"}), ElementsAre("QORVFwRuleHup()"));
    EXPECT_EQ(Backup::ofRoutine("ftp").settings("FTP_port"), ports);
}

}  // namespace
