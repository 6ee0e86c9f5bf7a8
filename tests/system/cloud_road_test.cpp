#include <qorv/keyfile.h>

#include "support/cloud.h"

namespace {

struct CloudRoad : WithCloud {
    // Runs qorv-manage in a folder that outlives the appliance, and gives what it printed.
    std::string manage(const std::string& arguments, const std::string& input = "") const {
        const CommandResult result = attempt(arguments, input);
        EXPECT_EQ(result.status, 0) << arguments << '\n' << result.err << systemLog();
        return result.out;
    }

    CommandResult attempt(const std::string& arguments, const std::string& input = "") const {
        return shell("cd " + folder + " && echo '" + input + "' | qorv-manage " + arguments);
    }

    void loseTheAppliance() {
        lastBackup = contentOf(kLocalBackup);
        cloud.stop();
        becomeFactoryAppliance();
    }

    void fetchOnANewAppliance() {
        loseTheAppliance();
        cloud.start();
        EXPECT_THAT(attempt("cloud list").err, HasSubstr("not logged in"));
        ASSERT_EQ(shell("qorv-login").status, 0);
        manage("cloud fetch '" + standin::split(manage("cloud list"), "\t").at(0) + "' package");
    }

    void expectRestored() const {
        EXPECT_EQ(contentOf(folder + "/backup.kfg"), lastBackup);
        manage("restore backup.kfg --overwrite afp");
        EXPECT_EQ(keyOf(kSystemSettings, "afpxferlog"), "yes");
    }

    const std::string folder = newFolder();
    std::string lastBackup;
};

TEST_F(CloudRoad, ByPassword) {
    manage("cloud enable --password-stdin", kPassword);
    fetchOnANewAppliance();
    EXPECT_THAT(attempt("cloud decrypt package backup.kfg", "a guess").err, HasSubstr("the password is wrong"));
    manage("cloud decrypt package backup.kfg", kPassword);
    expectRestored();
}

TEST_F(CloudRoad, ByInstallationId) {
    manage("cloud enable");
    fetchOnANewAppliance();
    manage("cloud decrypt package backup.kfg");
    expectRestored();
}

TEST_F(CloudRoad, ByKeyFileWithoutANetwork) {
    const std::string keyFile(standin::trim(manage("cloud enable --password-stdin", kPassword)));
    writeFile(folder + "/key", contentOf(keyFile));
    manage("cloud fetch '" + uploadName() + "' package");
    EXPECT_THAT(cloud.requests("Download"), IsEmpty()) << "a volume has it";
    loseTheAppliance();
    manage("cloud decrypt package backup.kfg --key-file key");
    expectRestored();
}

TEST_F(CloudRoad, TheDailyJobEndsWithItsRunsOutcome) {
    cloud.setAnswer("Upload", {.status = 403, .times = 2});
    EXPECT_THAT(attempt("cloud enable").err, HasSubstr("its first run failed"));
    EXPECT_EQ(shell("qorvconfbkp autobackup").status, 1);
    EXPECT_EQ(shell("env --ignore-signal=CHLD qorvconfbkp autobackup").status, 0);
    EXPECT_EQ(setting("status"), "success");
    EXPECT_THAT(cloud.names(), ElementsAre(uploadName()));
    standin::logOutOnline();
    EXPECT_EQ(shell("qorvconfbkp autobackup").status, 1);

    manage("cloud disable");
    EXPECT_THAT(shell("qorvconfbkp autobackup").err, HasSubstr("no backup was made"));
}

}  // namespace
