/*
 * Runs qorv-manage and qorvconfbkp through a shell on a sample appliance and judges them by exit
 * status, standard output and the last line of standard error. Typically a test takes a backup
 * while the sample's settings are in place, turns the appliance into a factory one or arranges a
 * fault, runs the command, and compares what it printed with the state it left. Where a test must
 * act in the middle of a restore, it holds a platform call, runs the command in a second thread,
 * acts once the call is reached and then releases it.
 */
#include <csignal>
#include <filesystem>
#include <future>

#include <qorv/keyfile.h>
#include <qorv/systemd.h>

#include "support/backup.h"

namespace {

struct CommandLine : OnSampleAppliance {
    static std::string lastLineOf(const std::string& text) {
        const Texts lines = standin::split(text, "\n");
        return lines.empty() ? "" : lines.back();
    }

    const std::string archive = newFolder() + "/backup.kfg";
};

TEST_F(CommandLine, ABackupGoesFromOneApplianceToAnother) {
    ASSERT_EQ(shell("qorv-manage export " + archive).status, 0);
    // The export must come first: the sample's settings have to be gone from the appliance before
    // the restore can prove that it brought them back.
    becomeFactoryAppliance();
    EXPECT_THAT(servicesIn(parseJson(shell("qorv-manage tree " + archive).out)), Contains("afp"));

    const CommandResult restored = shell("qorv-manage restore " + archive + " --overwrite");
    EXPECT_EQ(restored.status, 0) << restored.err << systemLog();
    EXPECT_THAT(restored.err, HasSubstr("100%"));
    const Texts summary = standin::split(restored.out, "\n");
    ASSERT_THAT(summary, testing::SizeIs(3)) << restored.out;
    EXPECT_THAT(summary[0], AllOf(testing::StartsWith("restored: "), HasSubstr("afp")));
    EXPECT_EQ(summary[1], "failed: none");
    EXPECT_EQ(summary[2], "kept as they were: none");
    EXPECT_EQ(keyOf(kSystemSettings, "afpxferlog"), "yes");
    EXPECT_THAT(namesIn("/volume1/@tmp"), IsEmpty());
}

TEST_F(CommandLine, AFailureIsOneClearLine) {
    const Backup backup = Backup::ofThisAppliance();
    // Taken before the folder is altered, so this archive stays restorable, while the calls to
    // archive() in the table below come after the change to version 6.
    const std::string good = backup.archive();
    writeFile(backup.folder() + "/config_info", "conf_version=6");
    writeFile("/tmp/garbage", std::string(2000, '?'));
    const Backup damaged = Backup::ofThisAppliance();
    writeFile(damaged.folder() + "/_Qorv_ConfBkp.db", std::string(2000, '?'));
    const Backup withoutDatabase = Backup::ofThisAppliance();
    std::filesystem::remove(withoutDatabase.folder() + "/_Qorv_ConfBkp.db");
    std::filesystem::create_directories("/tmp/no-backup");
    // Packages whose key information this system cannot take, which no request to the cloud is needed to see.
    for (const auto& [name, version] : {std::pair{"newer", "9"}, std::pair{"unknown", "0"}}) {
        // Each round writes over the same two files, so tar has to run before the next:
        // newer.package holds format_version 9 and unknown.package holds 0.
        writeFile("/tmp/package/config", "[keys]\nformat_version=" + std::string(version) + "\n");
        writeFile("/tmp/package/kfg", "sealed");
        ASSERT_EQ(shell("tar -cf /tmp/" + std::string(name) + ".package -C /tmp/package kfg config").status, 0);
    }
    ASSERT_EQ(shell("tar -cf /tmp/keyless.package -C /tmp/package kfg").status, 0);
    // Stays in force for the whole table; the row with --fast afp relies on it to end with status
    // 1 although its archive is good.
    failCall("QORVAFPDisconnectQuickSet");
    // Status 1 stands for work that failed, 2 for wrong arguments and 3 for a file that cannot be
    // used. A mistyped apf gives 2 although the archive is good, and a file that is not there
    // gives 1, not 3.
    const std::tuple<std::string, const char*, int> cases[] = {
        {"export /no/such/folder/backup.kfg", "no backup was written", 1},
        {"tree /tmp/missing", "No such file", 1},
        {"restore " + backup.archive(), "newer format", 3},
        {"restore /tmp/garbage", "not a configuration backup of a known format", 3},
        {"tree " + damaged.archive(), "not a configuration backup of a known format", 3},
        {"tree " + withoutDatabase.archive(), "not a configuration backup of a known format", 3},
        {"restore " + withoutDatabase.archive(), "not a configuration backup of a known format", 3},
        {"restore /tmp/no-backup", "not a configuration backup of a known format", 3},
        {"restore " + good + " --fast afp", "these services failed: afp", 1},
        {"restore " + good + " apf", "no service \"apf\"", 2},
        {"restore " + good + " pure", "\"pure\" names no service", 2},
        {"cloud decrypt /tmp/newer.package /tmp/out.kfg", "made by a newer system", 3},
        {"cloud decrypt /tmp/unknown.package /tmp/out.kfg", "the package or its key file is damaged", 3},
        {"cloud decrypt /tmp/keyless.package /tmp/out.kfg", "the package or its key file is damaged", 3},
        {"cloud decrypt /tmp/garbage /tmp/out.kfg", "the package or its key file is damaged", 3},
        {"restore", "FILE is required", 2},
        {"frobnicate", "unknown command \"frobnicate\"", 2},
        {"--bogus", "unknown option \"--bogus\"", 2},
        {"cloud frobnicate", "unknown command \"frobnicate\"", 2},
    };
    for (const auto& [arguments, reason, status] : cases) {
        const CommandResult result = shell("qorv-manage " + arguments);
        EXPECT_EQ(result.status, status) << arguments;
        EXPECT_THAT(lastLineOf(result.err), HasSubstr(reason));
    }
}

// The summary names only what the restore did: pure is no service, and a refused restore restored nothing.
TEST_F(CommandLine, ARefusedRestoreSaysOnlyThatItWasRefused) {
    const std::string good = Backup::ofThisAppliance().archive();
    const Backup withoutUsers = Backup::ofThisAppliance();
    withoutUsers.sql("DROP TABLE confbkp_user_tb");
    becomeFactoryAppliance();
    const std::string factory = configurationHere();
    // A range of a single port. The case with ftp must run into this claim, while the restore of
    // afp at the end succeeds with the claim still in place.
    standin::claimPorts("camera", 2121, 2121);
    // flock holds the lock file while its command runs, and -o closes the descriptor first, so the
    // command does not inherit the lock and meets it as one held by another process.
    const std::tuple<std::string, const char*, int> cases[] = {
        {"flock -o /run/lock/qorvconf-backup.lock qorv-manage restore " + good + " afp",
         "another restore or an export is running, so nothing was changed", 1},
        {"qorv-manage restore " + good + " afp ftp", "port conflict", 1},
        {"qorv-manage restore " + withoutUsers.archive() + " afp user", "the file is damaged", 3},
    };
    for (const auto& [command, reason, status] : cases) {
        const CommandResult result = shell(command);
        EXPECT_EQ(result.status, status) << command;
        EXPECT_THAT(result.out, IsEmpty()) << command;
        EXPECT_THAT(lastLineOf(result.err), AllOf(HasSubstr(reason), HasSubstr("nothing was changed"))) << command;
        EXPECT_TRUE(configurationHere() == factory) << command;
    }

    const CommandResult exactly = shell("qorv-manage restore " + good + " pure afp");
    EXPECT_EQ(exactly.status, 0) << exactly.err;
    EXPECT_THAT(standin::split(exactly.out, "\n"), testing::ElementsAre("restored: afp", "failed: none", testing::_));
    EXPECT_EQ(keyOf(kSystemSettings, "afpxferlog"), "yes");
}

// What the restore did once its record could no longer be written is not known, and is not told as restored.
TEST_F(CommandLine, ARestoreWhoseRecordIsLostClaimsNothingThatItCannotVouchFor) {
    const std::string good = Backup::ofThisAppliance().archive();
    becomeFactoryAppliance();
    const SmallDisk taskStore("/var/lib/standin/tasks", 256);
    failCall("BRIKCFileLock");
    standin::holdCall("QORVAFPDisconnectQuickSet");
    // The launch policy matters: under the default one the command might not start until get(),
    // and the wait for the held call would fail.
    auto restoring = std::async(std::launch::async, [&] { return shell("qorv-manage restore " + good + " afp snmp"); });
    ASSERT_TRUE(eventually([] { return !callsOf({"QORVAFPDisconnectQuickSet"}).empty(); }));
    // Filled only after the held call is reached, so that the restore has begun with a working
    // record, and before the release, so that what it does afterwards cannot be recorded.
    taskStore.fill();
    releaseCall("QORVAFPDisconnectQuickSet");
    const CommandResult result = restoring.get();

    EXPECT_EQ(result.status, 1);
    // Both services are unconfirmed, although afp was set and snmp failed, because neither outcome
    // can be taken from a record that broke off.
    EXPECT_THAT(standin::split(result.out, "\n"),
                testing::ElementsAre("restored: none", "failed: none", "unconfirmed: afp, snmp", testing::_));
    EXPECT_THAT(lastLineOf(result.err), HasSubstr("its record was not kept to the end"));
    EXPECT_THAT(systemLog(), HasSubstr("Fail to import [snmp]")) << "a failure that the record lost";
    EXPECT_EQ(keyOf(kSystemSettings, "afpxferlog"), "yes") << "the restore went on all the same";
}

// A stop sent to the command reaches the restore, which ends at a step's boundary with the services running; the
// command says what it did and where it stopped, and then ends by that signal, as its caller asked.
TEST_F(CommandLine, AStopReachesTheRestoreWhichSaysWhereItStopped) {
    const std::string good = Backup::ofThisAppliance().archive();
    for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}}) {
        // Without a reset for each signal, the yes that the first round restored would still be
        // there and the second round's check would prove nothing.
        becomeFactoryAppliance();
        standin::holdCall("QORVAFPDisconnectQuickSet");
        auto restoring = std::async(std::launch::async, [&] {
            // Runs in the background so that $! is the id of the command itself and not of the
            // shell; wait then passes the command's exit status on.
            return shell("qorv-manage restore " + good + " afp snmp & echo $! >/tmp/manage.pid; wait $!");
        });
        ASSERT_TRUE(eventually([] { return !callsOf({"QORVAFPDisconnectQuickSet"}).empty(); })) << name;
        // The held call can be reached before the shell has written the id, and stoi throws on an
        // empty text.
        ASSERT_TRUE(eventually([] { return !contentOf("/tmp/manage.pid").empty(); })) << name;
        ASSERT_EQ(kill(std::stoi(contentOf("/tmp/manage.pid")), signal), 0) << name;
        // Released before the stop is noted here, the restore could pass the boundary after afp
        // and go on to snmp.
        ASSERT_TRUE(eventually([] { return std::filesystem::exists("/var/lib/qorvconf-backup/stop"); })) << name;
        releaseCall("QORVAFPDisconnectQuickSet");
        const CommandResult result = restoring.get();

        // A shell reports death by a signal as 128 plus its number: 143 for SIGTERM, which is 15,
        // and 129 for SIGHUP, which is 1.
        EXPECT_EQ(result.status, 128 + signal) << name;
        // The stop comes while afp is under way, and afp is still finished; snmp, which was yet to
        // come, counts as failed.
        EXPECT_THAT(standin::split(result.out, "\n"), ElementsAre("restored: afp", "failed: snmp", testing::_)) << name;
        // The shell that waits for it says how it ended, after its own last line.
        EXPECT_THAT(result.err,
                    HasSubstr(std::string("the restore was stopped by ") + name + " after afp; the services run"));
        EXPECT_EQ(keyOf(kSystemSettings, "afpxferlog"), "yes") << name;
        EXPECT_THAT(callsOf({"QORVSystemdIsolateToDefaultTarget"}), testing::SizeIs(1)) << name;
    }
}

// Services that cannot be started again are what the administrator must hear of, and the hybrid share, which would
// be restored after them, is named as failed rather than left unconfirmed.
TEST_F(CommandLine, ARestoreWhoseServicesDoNotStartAgainSaysThatTheyStayStopped) {
    const std::string good = Backup::ofThisAppliance().archive();
    becomeFactoryAppliance();
    QORVCSystemdStart("pkgctl-Mistpool");
    failCall("QORVSystemdIsolateToDefaultTarget");
    const CommandResult result = shell("qorv-manage restore " + good + " afp z9share");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(standin::split(result.out, "\n"), ElementsAre("restored: afp", "failed: z9share", testing::_));
    EXPECT_THAT(lastLineOf(result.err),
                HasSubstr("could not be started again: every service stays stopped until the next run of the library"));
}

// The tree still shows what could be read of a service, and says that it is not all.
TEST_F(CommandLine, ATreeNamesTheServicesWhoseListsAreIncomplete) {
    const Backup backup = Backup::ofThisAppliance();
    backup.sql("UPDATE confbkp_config_tb SET value = NULL WHERE key = 'Passwdexpiry_maxAgeDay'");
    const CommandResult result = shell("qorv-manage tree " + backup.archive());
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(servicesIn(parseJson(result.out)), testing::AllOf(Contains("passwdexpiry"), Contains("afp")));
    EXPECT_THAT(lastLineOf(result.err), HasSubstr("could not all be read: passwdexpiry"));
}

// A fault of this system is not blamed on the file, and the log holds its cause.
TEST_F(CommandLine, AFaultOfThisSystemIsToldFromAFaultOfTheFile) {
    const std::string good = Backup::ofThisAppliance().archive();
    // The first fault strikes only calls with kDefaultSettings, the second every call of its
    // function. Both must end with status 1, as 3 would blame the file.
    const std::tuple<const char*, standin::Fault, const char*> cases[] = {
        {"BRIKCFileGetKeyValue", {.argument = kDefaultSettings}, "its own OS name cannot be read"},
        {"Task::setProperty", {}, "Fail to store the property"},
    };
    for (const auto& [call, fault, logged] : cases) {
        failCall(call, fault);
        const CommandResult result = shell("qorv-manage restore " + good);
        releaseCall(call);
        EXPECT_EQ(result.status, 1) << call;
        EXPECT_THAT(lastLineOf(result.err), HasSubstr("this system could not prepare the restore")) << call;
        EXPECT_THAT(systemLog(), HasSubstr(logged)) << call;
    }
}

TEST_F(CommandLine, HelpGoesToStandardOutputWithTheExitStatuses) {
    const CommandResult manage = shell("qorv-manage --help");
    EXPECT_EQ(manage.status, 0);
    EXPECT_THAT(manage.out, HasSubstr("3 the file is no backup that this system can restore"));
    const CommandResult version = shell("qorv-manage --version");
    EXPECT_EQ(version.status, 0);
    // MatchesRegex must match the whole output, so 7.0.12 with one line end passes, while 7.1 or a
    // second line does not.
    EXPECT_THAT(version.out, testing::MatchesRegex("qorv-manage of libqorvconf-backup 7\\.[0-9]+\\.[0-9]+\n"));
    EXPECT_THAT(version.err, IsEmpty());
    const CommandResult tool = shell("qorvconfbkp --help");
    EXPECT_EQ(tool.status, 0);
    EXPECT_THAT(tool.out, testing::StartsWith("usage: "));
    EXPECT_THAT(tool.err, IsEmpty());
}

TEST_F(CommandLine, TheToolRefusesAWrongOne) {
    // Complete but for --fast, so that each case built on it differs little from a valid call. The
    // last one even has a valid --fast and is refused for the extra word alone.
    const std::string allButFast =
        "import_step2 --filepath=/tmp --option= --share_list= --is_nerver_rename_share=false --overwrite=true "
        "--username=admin --task_id=t";
    for (const std::string& arguments : Texts{"", "export", allButFast, allButFast + " --fast=yes",
                                              allButFast + " --quick=true", allButFast + " --fast=true extra"}) {
        const CommandResult result = shell("qorvconfbkp " + arguments);
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_THAT(result.err, testing::StartsWith("usage: "));
    }
}

}  // namespace
