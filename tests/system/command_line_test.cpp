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
    EXPECT_THAT(standin::split(restored.out, "\n"), testing::SizeIs(1));
    EXPECT_EQ(parseJson(restored.out)["version"], "confbkp_v5");
    EXPECT_EQ(keyOf(kSystemSettings, "afpxferlog"), "yes");
    EXPECT_THAT(namesIn("/volume1/@tmp"), IsEmpty());
}

TEST_F(CommandLine, AFailureIsOneClearLine) {
    const Backup backup = Backup::ofThisAppliance();
    const std::string good = backup.archive();
    writeFile(backup.folder() + "/config_info", "conf_version=6");
    writeFile("/tmp/garbage", std::string(2000, '?'));
    failCall("QORVAFPDisconnectQuickSet");
    const std::pair<std::string, const char*> cases[] = {
        {"export /no/such/folder/backup.kfg", "no backup was written"},
        {"tree /tmp/missing", "No such file"},
        {"restore " + backup.archive(), "newer format"},
        {"restore /tmp/garbage", "damaged"},
        {"restore " + good + " --fast afp", "these services failed: afp"},
        {"restore " + good + " apf", "no service \"apf\""},
        {"restore", "FILE is required"},
    };
    for (const auto& [arguments, reason] : cases) {
        const CommandResult result = shell("qorv-manage " + arguments);
        EXPECT_NE(result.status, 0) << arguments;
        EXPECT_THAT(lastLineOf(result.err), HasSubstr(reason));
    }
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
