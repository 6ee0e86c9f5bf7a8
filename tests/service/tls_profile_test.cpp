/*
 * Checks the "tls_profile" routine, which copies a folder of files into the backup instead of
 * writing rows. The import looks over that copy first and then runs an outside tool in three
 * steps: restore, render and reload. Tests tamper with the live store or with the copy, and use
 * the journal of BRIKCExecl calls to tell whether the tool was reached.
 */
#include <filesystem>

#include <qorvconf-backup/service/tls_profile.h>

#include "support/backup.h"

namespace fs = std::filesystem;

namespace {

using TlsProfile = OnSampleAppliance;

const std::string kLive = "/usr/qorv/etc/security-profile/tls-profile";

// Compares contents, since diff follows links. It also returns a non-zero status when a folder is
// missing, so false does not prove that both exist.
bool areEqual(const std::string& folder, const std::string& other) {
    return shell("diff -r " + folder + ' ' + other).status == 0;
}

TEST_F(TlsProfile, GoesOutAndComesBackInEffect) {
    const Backup backup = Backup::ofRoutine("tls_profile");
    const std::string copy = backup.folder() + "/tls_profile";
    EXPECT_TRUE(areEqual(copy, kLive));
    EXPECT_EQ(backup.listRoutine("tls_profile").result, kListPresent);

    becomeFactoryAppliance();
    ASSERT_FALSE(areEqual(copy, kLive));
    ASSERT_EQ(restore(backup.archive(), {.services = {"tls_profile"}}).result, ConfigRestore::kOk);
    EXPECT_TRUE(areEqual(copy, kLive));
    // The rendered files show that the import went past storing the profiles and put them to use.
    EXPECT_TRUE(areEqual(copy + "/config", "/run/tls-profile"));
}

TEST_F(TlsProfile, ALinkInTheStoreIsBackedUpAsItsContent) {
    // One link lies at the top of the store and one in a subfolder. The copy must hold plain
    // files, because a link within a backup keeps it from being offered or imported.
    for (const std::string& path : {kLive + "/datastore.json", kLive + "/config/web.conf"}) {
        const std::string elsewhere = newFolder() + "/file";
        writeFile(elsewhere, contentOf(path));
        fs::remove(path);
        fs::create_symlink(elsewhere, path);
    }
    const Backup backup = Backup::ofRoutine("tls_profile");
    becomeFactoryAppliance();
    EXPECT_EQ(backup.listRoutine("tls_profile").result, kListPresent);
    ASSERT_EQ(backup.importRoutine("tls_profile"), 0);
    EXPECT_TRUE(areEqual(backup.folder() + "/tls_profile", kLive));
}

TEST_F(TlsProfile, AnIncompleteStoreIsBackedUpButNotOffered) {
    // The export takes what there is and logs the missing file; it is the list that then finds the
    // copy incomplete.
    fs::remove(kLive + "/services");
    const Backup backup = Backup::ofRoutine("tls_profile");
    EXPECT_THAT(namesIn(backup.folder() + "/tls_profile"), ElementsAre("config", "datastore.json"));
    EXPECT_EQ(backup.listRoutine("tls_profile").result, kListAbsent);
    EXPECT_THAT(systemLog(), testing::ContainsRegex("Not exist No such file or directory.*"
                                                    "Skip to import TLS Profile config: File not exists /outside/"));

    EXPECT_EQ(Backup::withoutRows().listRoutine("tls_profile").result, kListAbsent);
    // With no copy at all the import fails, unlike the terminal import, which takes a backup
    // without its rows as nothing to do.
    EXPECT_EQ(Backup::withoutRows().importRoutine("tls_profile"), -1);

    // A link to itself cannot be resolved, which is an error other than "not found". The export
    // may skip a missing entry but not this one.
    fs::create_symlink(kLive + "/services", kLive + "/services");
    EXPECT_EQ(Backup::withoutRows().exportRoutine("tls_profile"), -1) << "an entry that cannot be looked at";
}

TEST_F(TlsProfile, EveryFailureOfTheExportIsReported) {
    EXPECT_EQ(QORV::Backup::QORVConfbkpTLSProfileExport(nullptr), -1);
    // The first export has already made the folder in this backup, so a second one into the same
    // place fails with "File exists".
    EXPECT_EQ(Backup::ofRoutine("tls_profile").exportRoutine("tls_profile"), -1);

    // The backup's folder is itself reached through a link here, and the export must refuse to
    // write there.
    fs::create_symlink(newFolder(), "/tmp/link");
    const Handle throughLink(QORVConfbkpOpen("/tmp/link", "/tmp/link/none.db"), QORVConfbkpClose);
    EXPECT_EQ(QORV::Backup::QORVConfbkpTLSProfileExport(throughLink.get()), -1);

    failCall("BRIKCExecl", {.after = 2});
    EXPECT_EQ(Backup::withoutRows().exportRoutine("tls_profile"), -1);
    EXPECT_THAT(systemLog(),
                testing::ContainsRegex("config: Paremeter error!.*Failed to mkdir: .*, Reason: File exists"
                                       ".*Invalid file path /tmp/link/tls_profile.*Failed to cp .*/config"));
}

TEST_F(TlsProfile, TheImportEndsAtTheFirstStepThatFails) {
    const Backup backup = Backup::ofRoutine("tls_profile");
    size_t runs = 0;
    for (const std::string step : {"restore", "render", "reload"}) {
        standin::startJournal();
        // Each failure has to replace the one set before, or the restore step would go on failing
        // and the count would stay at one.
        failCall("BRIKCExecl", {.argument = "--" + step});
        EXPECT_EQ(backup.importRoutine("tls_profile"), -1);
        // The number of runs grows by one each round: one when restore fails, two when render
        // does, three when reload does. A step after the failing one would make it larger.
        EXPECT_EQ(callsOf({"BRIKCExecl"}).size(), ++runs);
        EXPECT_THAT(systemLog(), HasSubstr("Failed to import TLS Profile config: qortls " + step + " failed."));
    }
}

// A backup that inflates to a store past its ceiling (valid, padded with blanks) must not fill the system partition.
TEST_F(TlsProfile, AStoreLargerThanARestoreTakesNeverReachesTheTool) {
    const Backup backup = Backup::ofRoutine("tls_profile");
    const std::string store = backup.folder() + "/tls_profile/datastore.json";
    ASSERT_EQ(shell("head -c 17M /dev/zero | tr '\\0' ' ' >> " + store).status, 0);
    becomeFactoryAppliance();
    const std::string live = contentOf(kLive + "/datastore.json");
    // The journal starts only after the backup is taken, because the export runs commands through
    // BRIKCExecl too.
    standin::startJournal();

    EXPECT_EQ(backup.importRoutine("tls_profile"), -1);
    EXPECT_THAT(callsOf({"BRIKCExecl"}), IsEmpty());
    EXPECT_EQ(contentOf(kLive + "/datastore.json"), live);
    // The padding alone is 17825792 bytes, so the size in the message begins with 17 whatever the
    // small store adds.
    EXPECT_THAT(systemLog(), HasSubstr("The TLS profiles' store [" + store + "] is 17"));
}

TEST_F(TlsProfile, LinksAndPipesInTheCopyNeverReachTheTool) {
    // The three swaps put a link in place of the whole folder, a link in place of one file, and a
    // pipe in a subfolder. Opening a pipe to read could block for ever, so it has to be noticed by
    // its type.
    for (const std::string& swap :
         Texts{"rm -r tls_profile && ln -s " + kLive + " tls_profile",
               "ln -sf " + kLive + "/datastore.json tls_profile", "mkfifo tls_profile/config/pipe"}) {
        // Each round needs a new backup, since the swap spoils the copy.
        const Backup backup = Backup::ofRoutine("tls_profile");
        ASSERT_EQ(shell("cd " + backup.folder() + " && " + swap).status, 0);
        standin::startJournal();
        EXPECT_EQ(backup.listRoutine("tls_profile").result, kListAbsent) << swap;
        EXPECT_EQ(backup.importRoutine("tls_profile"), -1) << swap;
        EXPECT_THAT(callsOf({"BRIKCExecl"}), IsEmpty());
    }
}

}  // namespace
