#include <qorv/keyfile.h>

#include "support/backup.h"

namespace {

struct CommandLine : OnSampleAppliance {
    static std::string lastLineOf(const std::string& text) { return standin::split(text, "\n").back(); }

    const std::string archive = newFolder() + "/backup.kfg";
};

TEST_F(CommandLine, ABackupGoesFromOneApplianceToAnother) {
    ASSERT_EQ(shell("qorv-manage export " + archive).status, 0);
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
    const std::string good = backup.archive();
    writeFile(backup.folder() + "/config_info", "conf_version=6");
    writeFile("/tmp/garbage", std::string(2000, '?'));
    failCall("QORVAFPDisconnectQuickSet");
    const std::tuple<std::string, const char*, int> cases[] = {
        {"export /no/such/folder/backup.kfg", "no backup was written", 1},
        {"tree /tmp/missing", "No such file", 1},
        {"restore " + backup.archive(), "newer format", 3},
        {"restore /tmp/garbage", "not a configuration backup of a known format", 3},
        {"restore " + good + " --fast afp", "these services failed: afp", 1},
        {"restore " + good + " apf", "no service \"apf\"", 1},
        {"restore", "FILE is required", 2},
        {"frobnicate", "unknown command \"frobnicate\"", 2},
        {"cloud frobnicate", "unknown command \"frobnicate\"", 2},
    };
    for (const auto& [arguments, reason, status] : cases) {
        const CommandResult result = shell("qorv-manage " + arguments);
        EXPECT_EQ(result.status, status) << arguments;
        EXPECT_THAT(lastLineOf(result.err), HasSubstr(reason));
    }
}

// A fault of this system is not blamed on the file, and the log holds its cause.
TEST_F(CommandLine, AFaultOfThisSystemIsToldFromAFaultOfTheFile) {
    const std::string good = Backup::ofThisAppliance().archive();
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
    const CommandResult tool = shell("qorvconfbkp --help");
    EXPECT_EQ(tool.status, 0);
    EXPECT_THAT(tool.out, testing::StartsWith("usage: "));
    EXPECT_THAT(tool.err, IsEmpty());
}

TEST_F(CommandLine, TheToolRefusesAWrongOne) {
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
