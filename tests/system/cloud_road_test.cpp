/*
 * Follows a backup through the command line tools: enabled and uploaded on one appliance, fetched
 * and decrypted, often on a new one, and then restored. Whatever must survive the reset lies in a
 * folder outside the appliance, and the bytes of the last local backup are kept in memory for
 * comparison. Further tests cover refused uploads, damaged or foreign packages, links at the
 * destination and hostile texts from the store.
 */
#include <filesystem>

#include <qorv/keyfile.h>
#include <standin/files.h>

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
        // The input is put between single quotes, so it must not contain one, and echo ends it
        // with a newline. The arguments are pasted as they are, which is why names taken from the
        // store are quoted by the tests. The pipeline's status is that of qorv-manage, its last
        // command.
        return shell("cd " + folder + " && echo '" + input + "' | qorv-manage " + arguments);
    }

    void loseTheAppliance() {
        // The reset would take the local backup with it, so its bytes are saved first.
        lastBackup = contentOf(kLocalBackup);
        cloud.stop();
        becomeFactoryAppliance();
    }

    void fetchOnANewAppliance() {
        loseTheAppliance();
        cloud.start();
        // A reset appliance has no login, so listing has to be refused before qorv-login makes it
        // possible.
        EXPECT_THAT(attempt("cloud list").err, HasSubstr("not logged in"));
        ASSERT_EQ(shell("qorv-login").status, 0);
        // The name is what stands before the first tab of the listing.
        manage("cloud fetch '" + standin::split(manage("cloud list"), "\t").at(0) + "' package");
    }

    void expectRestored() const {
        // The decrypted archive is compared with the lost one before the restore uses it; the
        // setting then shows that its content arrived.
        EXPECT_EQ(contentOf(folder + "/backup.kfg"), lastBackup);
        manage("restore backup.kfg --overwrite afp");
        EXPECT_EQ(keyOf(kSystemSettings, "afpxferlog"), "yes");
    }

    const std::string folder = newFolder();
    std::string lastBackup;
};

TEST_F(CloudRoad, ByPassword) {
    const CommandResult none = attempt("cloud list");
    // An empty store is no failure: the status is 0 and the standard output stays empty for
    // scripts, while the notice goes to the error output.
    EXPECT_EQ(std::tie(none.status, none.out), std::tuple(0, ""));
    EXPECT_THAT(none.err, HasSubstr("The cloud store holds no backup of this appliance's online account."));
    manage("cloud enable --password-stdin", kPassword);
    fetchOnANewAppliance();
    // The wrong password comes first, so this also shows that a failed attempt does not spoil the
    // next one.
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

TEST_F(CloudRoad, ADecryptionLeavesNoWorkingFolderWhenItsSessionCannotEnd) {
    manage("cloud enable");
    manage("cloud fetch '" + uploadName() + "' package");
    // The session's removal fails during the decryption, yet the archive must be complete and no
    // session folder may stay behind.
    failCall("TimedSession::destroy");
    manage("cloud decrypt package backup.kfg");
    releaseCall("TimedSession::destroy");
    EXPECT_EQ(contentOf(folder + "/backup.kfg"), contentOf(kLocalBackup));
    EXPECT_EQ(shell("find /tmp /var/tmp -mindepth 1 -name 'session_*'").out, "");
}

TEST_F(CloudRoad, ByKeyFileWithoutANetwork) {
    // Enabling with a password prints the path of the key file. The key is copied into the lasting
    // folder, because its original goes with the appliance.
    const std::string keyFile(standin::trim(manage("cloud enable --password-stdin", kPassword)));
    writeFile(folder + "/key", contentOf(keyFile));
    manage("cloud fetch '" + uploadName() + "' package");
    EXPECT_THAT(cloud.requests("Download"), IsEmpty()) << "a volume has it";
    // Neither the server is started nor the login repeated after this, so the decryption has to
    // manage with the package and the key file.
    loseTheAppliance();
    manage("cloud decrypt package backup.kfg --key-file key");
    expectRestored();
}

TEST_F(CloudRoad, TheDailyJobEndsWithItsRunsOutcome) {
    // The two refusals are used up by the first run, which enabling starts, and by the first daily
    // job; the third run gets through.
    cloud.setAnswer("Upload", {.status = 403, .times = 2});
    EXPECT_THAT(attempt("cloud enable").err, HasSubstr("its first run failed"));
    EXPECT_EQ(shell("qorvconfbkp autobackup").status, 1);
    // With SIGCHLD ignored, the kernel reaps children by itself and a wait for them finds no
    // status. The job must still report how its run ended.
    EXPECT_EQ(shell("env --ignore-signal=CHLD qorvconfbkp autobackup").status, 0);
    EXPECT_EQ(setting("status"), "success");
    EXPECT_THAT(cloud.names(), ElementsAre(uploadName()));
    standin::logOutOnline();
    EXPECT_EQ(shell("qorvconfbkp autobackup").status, 1);

    manage("cloud disable");
    EXPECT_THAT(shell("qorvconfbkp autobackup").err, HasSubstr("no backup was made"));
}

TEST_F(CloudRoad, AFetchReplacesALinkAtItsDestinationWhereverThePackageComesFrom) {
    namespace fs = std::filesystem;
    manage("cloud enable");
    const std::string name = uploadName();
    const std::string package = folder + "/package";
    writeFile("/root/precious", "x");
    // The cached pass has to come first, since the other one deletes the copies on the volumes.
    for (const bool isCached : {true, false}) {
        SCOPED_TRACE(isCached ? "from a volume" : "from the store");
        if (!isCached) {
            fs::remove_all("/volume1/@config_backup");
            fs::remove_all("/volume2/@config_backup");
        }
        // Counted anew in each pass and compared before cloud.get below, which downloads as well.
        const size_t downloads = cloud.requests("Download").size();
        fs::remove(package);
        fs::create_symlink("/root/precious", package);
        manage("cloud fetch '" + name + "' package");
        EXPECT_EQ(cloud.requests("Download").size(), downloads + (isCached ? 0 : 1));
        EXPECT_FALSE(fs::is_symlink(package));
        EXPECT_EQ(modeOf(package), 0600);
        EXPECT_TRUE(contentOf(package) == cloud.get(name));
        // The link itself must be replaced: writing through it would have changed this file.
        EXPECT_EQ(contentOf("/root/precious"), "x");
        // No temporary file may remain beside the package.
        EXPECT_THAT(namesIn(folder), ElementsAre("package"));
    }
}

TEST_F(CloudRoad, TheStoresTextsCannotAddALineOrCommandTheTerminal) {
    // The first 32 characters are the digest, without the file mark that md5sum prints after it.
    // It has to match the 7 bytes of "package" served below.
    const std::string md5 = shell("printf package | md5sum").out.substr(0, 32);
    Json::Value object;
    // Holds a line feed, an escape sequence, DEL, a tab and the bytes C2 9B, which are the UTF-8
    // form of a control character. The backslash is there because the shown form uses it as its
    // escape sign and must double it, or two names could look alike.
    object["name"] = "id@1\nforged line\x1B[2J\x7F\xC2\x9Bq\t\\";
    object["last_modified"] = "2026\r";
    object["hash"] = md5;
    object["content_type"] = "application/octet-stream";
    object["bytes"] = 7;
    Json::Value answer;
    answer["data"].append(object);
    cloud.setAnswer("List", {.status = 200, .body = standin::toText(answer)});
    cloud.setAnswer("Download", {.status = 200, .body = "package"});
    const std::string shown = "id@1\\x0Aforged line\\x1B[2J\\x7F\\xC2\\x9Bq\\x09\\\\";
    EXPECT_EQ(manage("cloud list"), shown + "\t2026\\x0D\t7\n");
    // The shown form is accepted as a name, so what the list prints can be pasted into a fetch.
    manage("cloud fetch '" + shown + "' package");
    EXPECT_EQ(contentOf(folder + "/package"), "package");
}

TEST_F(CloudRoad, APackageWithDamagedKeysIsNotBlamedOnThePassword) {
    manage("cloud enable --password-stdin", kPassword);
    manage("cloud fetch '" + uploadName() + "' package");
    const std::string edit = "cd " + folder + " && mkdir unpacked && tar -xf package -C unpacked && ";
    ASSERT_EQ(shell(edit + "sed -i /^pwd_hash/d unpacked/config && tar -cf damaged -C unpacked kfg config").status, 0);
    EXPECT_THAT(attempt("cloud decrypt damaged backup.kfg", kPassword).err, HasSubstr("key file is damaged"));
    // The configuration still lacks its pwd_hash line here, so the newer format must be noticed
    // ahead of the damage.
    ASSERT_EQ(shell("cd " + folder + " && sed -i s/^format_version=.*/format_version=2/ unpacked/config && " +
                    "tar -cf newer -C unpacked kfg config")
                  .status,
              0);
    EXPECT_THAT(attempt("cloud decrypt newer backup.kfg", kPassword).err, HasSubstr("made by a newer system"));

    // The file's fault, not the cloud's; and a package of another account says so.
    ASSERT_EQ(shell("cd " + folder + " && rm -r unpacked && mkdir unpacked && tar -xf package -C unpacked && " +
                    "truncate -s -1 unpacked/kfg && tar -cf cut -C unpacked kfg config")
                  .status,
              0);
    const CommandResult cut = attempt("cloud decrypt cut backup.kfg", kPassword);
    EXPECT_EQ(cut.status, 3);
    EXPECT_THAT(cut.err, HasSubstr("damaged"));
    cloud.addAccount("9", "token of 9");
    standin::logInOnline("9", "token of 9");
    // The package is whole and the password right, so the account is the one thing left to refuse.
    const CommandResult other = attempt("cloud decrypt package backup.kfg", kPassword);
    EXPECT_EQ(other.status, 3);
    EXPECT_THAT(other.err, HasSubstr("made under another online account"));
}

}  // namespace
