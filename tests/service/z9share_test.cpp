/*
 * Checks the "z9share" routine, which leaves the reading and writing of hybrid share settings to a
 * package reached through APIRunner::Exec. The settings travel as z9share.json in the backup's
 * folder. The file is examined before the package gets it, and a package that is not running is
 * passed over without an error. The journal of calls and the events show which of these ways was
 * taken.
 */
#include <filesystem>

#include <qorv/share.h>
#include <qorv/systemd.h>
#include <standin/hybrid_share.h>

#include <qorvconf-backup/service/z9share.h>

#include "support/backup.h"

namespace {

using standin::kHybridShareConfig;
using standin::kHybridShareUnit;

struct HybridShare : OnSampleAppliance {
    // ASSERT_EQ returns from the function it stands in, which therefore has to be void.
    static void makeZ9Share(const char* name) {
        _tag_QORVSHARE* share = nullptr;
        ASSERT_EQ(QORVShareGet(name, &share), 0);
        // Adds the one flag and keeps the other status bits of the share.
        share->status |= kShareZ9;
        EXPECT_EQ(QORVShareUpdate(share), 0);
        QORVShareFree(share);
    }
};

TEST_F(HybridShare, IsRestoredOnceTheServicesRunAgain) {
    const std::string config = contentOf(kHybridShareConfig);
    const Backup backup = Backup::ofRoutine("z9share");
    becomeFactoryAppliance();
    ASSERT_NE(contentOf(kHybridShareConfig), config);

    EXPECT_EQ(restore(backup.archive(), {.services = {"z9share"}}).result, ConfigRestore::kOk);
    EXPECT_EQ(contentOf(kHybridShareConfig), config);
    // The order matters: the restore first leaves its own target for the default one, and only
    // then can the package's service answer the call.
    EXPECT_THAT(callsOf({"QORVSystemdIsolateTarget", "QORVSystemdIsolateToDefaultTarget", "APIRunner::Exec"}),
                ElementsAre("QORVSystemdIsolateTarget(config-restore.target)", "QORVSystemdIsolateToDefaultTarget()",
                            "APIRunner::Exec(QORV.Z9FS.Conf, 1, confbackup_import)"));
}

TEST_F(HybridShare, ARefusalFailsTheBackupAndTheRestore) {
    const Backup backup = Backup::ofRoutine("z9share");
    // Set after the backup is taken, since that export needs the same call. It stays in force for
    // both the export and the restore below.
    failCall("APIRunner::Exec");
    EXPECT_EQ(backup.exportRoutine("z9share"), -1);
    EXPECT_THAT(systemLog(), HasSubstr(R"(Failed to export conf of Z9Share, resp is {"error")"));
    EXPECT_THAT(restore(backup.archive(), {.services = {"z9share"}}).failedServices, ElementsAre("z9share"));
    EXPECT_THAT(events(), Contains("3 0x14500007"));
}

TEST_F(HybridShare, ABackupWithALinkIsNotHandedToThePackage) {
    const Backup backup = Backup::withoutRows();
    // The link leads to a real settings file, so its content gives no reason to refuse it; being a
    // link is enough.
    std::filesystem::create_symlink(kHybridShareConfig, backup.folder() + "/z9share.json");
    EXPECT_EQ(backup.importRoutine("z9share"), -1);
    EXPECT_THAT(callsOf({"APIRunner::Exec"}), IsEmpty());
}

// The package would write its settings onto the system partition as they come.
TEST_F(HybridShare, SettingsLargerThanAnySuchFileAreNotHandedToThePackage) {
    const std::string config = contentOf(kHybridShareConfig);
    const Backup backup = Backup::ofRoutine("z9share");
    const std::string copy = backup.folder() + "/z9share.json";
    ASSERT_TRUE(std::filesystem::exists(copy));
    // One byte over 16 MiB: 16 * 1048576 + 1 = 16777217, the size named in the log. Exactly 16 MiB
    // is still accepted further down.
    std::filesystem::resize_file(copy, (uint64_t{16} << 20) + 1);
    // The export has called the package already, so the journal starts anew to show only the calls
    // of the import.
    standin::startJournal();
    EXPECT_EQ(backup.importRoutine("z9share"), -1);
    EXPECT_THAT(callsOf({"APIRunner::Exec"}), IsEmpty());
    EXPECT_EQ(contentOf(kHybridShareConfig), config);
    EXPECT_THAT(systemLog(), HasSubstr("The hybrid cloud share settings [" + copy + "] is 16777217 bytes long"));

    std::filesystem::resize_file(copy, uint64_t{16} << 20);
    EXPECT_EQ(backup.importRoutine("z9share"), 0);
    EXPECT_THAT(callsOf({"APIRunner::Exec"}), ElementsAre("APIRunner::Exec(QORV.Z9FS.Conf, 1, confbackup_import)"));
    EXPECT_EQ(std::filesystem::file_size(kHybridShareConfig), uint64_t{16} << 20);
}

TEST_F(HybridShare, AStoppedPackageIsLeftOutAndReportedWhenThatMatters) {
    // Runs an export and an import with the package stopped. Both must succeed without calling it,
    // and the events since the start of the journal are returned.
    const auto eventsOfExport = [] {
        const Handle h = Backup::withoutRows().open();
        standin::startJournal();
        EXPECT_EQ(QORVConfbkpZ9ShareExport(h.get()), 0);
        EXPECT_EQ(QORVConfbkpZ9ShareImport(h.get()), 0);
        EXPECT_THAT(callsOf({"APIRunner::Exec"}), IsEmpty());
        return events();
    };
    QORVCSystemdStop(kHybridShareUnit);
    EXPECT_THAT(eventsOfExport(), IsEmpty());

    // Two shares depend on the package, but the warning comes once for the export and not once per
    // share.
    makeZ9Share("documents");
    makeZ9Share("projects");
    EXPECT_THAT(eventsOfExport(), ElementsAre("1 0x14500008"));
    // If the shares cannot be listed, the warning is left out and the export still succeeds.
    failCall("BRIKShareEnum");
    EXPECT_THAT(eventsOfExport(), IsEmpty());
    releaseCall("BRIKShareEnum");

    // An enabled state that cannot be read is treated as enabled, so the warning is given.
    failCall("QORVCSystemdEnableStatusGet", {.argument = kHybridShareUnit});
    EXPECT_THAT(eventsOfExport(), ElementsAre("1 0x14500008"));
    releaseCall("QORVCSystemdEnableStatusGet");

    // A package that was disabled gives no warning, although both shares are still there.
    QORVSystemdDisable(kHybridShareUnit);
    EXPECT_THAT(eventsOfExport(), IsEmpty());
}

TEST_F(HybridShare, ARunStateThatCannotBeReadFailsBothWays) {
    const Backup backup = Backup::ofRoutine("z9share");
    standin::startJournal();
    // A stopped package is passed over, but an unknown run state is a failure, since settings
    // could otherwise be left out without notice.
    failCall("QORVSystemdActiveStatusGet", {.argument = kHybridShareUnit});
    EXPECT_EQ(backup.exportRoutine("z9share"), -1);
    EXPECT_EQ(backup.importRoutine("z9share"), -1);
    EXPECT_THAT(callsOf({"APIRunner::Exec"}), IsEmpty());
}

}  // namespace
