/*
 * Tests the copying of live files into a mirror inside the backup folder and back, for single
 * files and for the files of a folder that share a prefix. A path keeps its full name below zrk,
 * so /etc/net/a is mirrored as zrk/etc/net/a. Several tests fill or damage that mirror directly
 * and then compare the live folder, or a file's mode, with what may have changed.
 */
#include <filesystem>

#include <qorv/file.h>

#include <qorvconf-backup/service/routercp.h>

#include "support/backup.h"

namespace fs = std::filesystem;

namespace {

struct RouterCopies : OnFactoryAppliance {
    const Backup backup = Backup::withoutRows();
    const std::string mirror = backup.folder() + "/zrk/etc/net";

    int restoreFolder(int mode) const {
        return QORVConfbkpRouterCpRestoreFiles("if-", "/etc/net", backup.open().get(), kEnumFiles, mode);
    }
};

Texts liveFiles() {
    Texts files;
    for (const std::string& name : namesIn("/etc/net")) {
        files.push_back(name + '=' + contentOf("/etc/net/" + name));
    }
    return files;
}

TEST_F(RouterCopies, SingleFilesGoToTheMirrorAndBack) {
    const Handle h = backup.open();
    writeFile("/etc/net/a", "saved");
    EXPECT_NE(QORVConfbkpRouterCpBackup("/etc/net/a", h.get()), 0) << "the caller makes the folder";
    fs::create_directories(mirror);
    ASSERT_EQ(QORVConfbkpRouterCpBackup("/etc/net/a", h.get()), 0);

    writeFile("/etc/net/a", "changed");
    ASSERT_EQ(QORVConfbkpRouterCpExec("/etc/net/a", "/etc/net/b"), 0);
    EXPECT_EQ(QORVConfbkpRouterCpRestore("/etc/net/a", h.get()), 0);
    EXPECT_EQ(QORVConfbkpRouterCpRestore("/etc/net/b", h.get()), -1);
    EXPECT_THAT(liveFiles(), ElementsAre("a=saved", "b=changed"));

    EXPECT_EQ(QORVConfbkpRouterRmIfNotExist("/etc/net/a", h.get()), 0);
    EXPECT_EQ(QORVConfbkpRouterRmIfNotExist("/etc/net/b", h.get()), 0);
    // The call before removed b, which the mirror lacks; with nothing left to remove, this one
    // fails.
    EXPECT_EQ(QORVConfbkpRouterRmIfNotExist("/etc/net/b", h.get()), -1);
    EXPECT_THAT(liveFiles(), ElementsAre("a=saved"));
}

TEST_F(RouterCopies, TheModeSaysWhichFilesOfAFolderComeBackAndGo) {
    for (const char* name : {"if-both", "if-saved", "other"}) {
        writeFile(std::string("/etc/net/") + name, "old");
    }
    fs::create_directories(mirror);
    ASSERT_EQ(QORVConfbkpRouterCpBackupFiles("if-", "/etc/net/", backup.open().get(), kEnumFiles), 0);
    ASSERT_THAT(namesIn(mirror), ElementsAre("if-both", "if-saved"));

    // The index is the mode. if-saved comes back in modes 0 and 2, which create files missing from
    // the live folder; if-live, which the mirror lacks, goes in modes 2 and 3. other does not have
    // the prefix and is left alone in each.
    const Texts byMode[] = {
        {"if-both=old", "if-live=new", "if-saved=old", "other=new"},
        {"if-both=old", "if-live=new", "other=new"},
        {"if-both=old", "if-saved=old", "other=new"},
        {"if-both=old", "other=new"},
    };
    for (int mode = 0; mode < std::ssize(byMode); ++mode) {
        fs::remove_all("/etc/net");
        for (const char* name : {"if-both", "if-live", "other"}) {
            writeFile(std::string("/etc/net/") + name, "new");
        }
        EXPECT_EQ(restoreFolder(mode), 0);
        EXPECT_EQ(liveFiles(), byMode[mode]) << mode;
    }
}

TEST_F(RouterCopies, NothingChangesWithoutAnHonestMirrorFolder) {
    writeFile("/etc/net/if-a", "live");
    writeFile("/root/if-b", "private");
    // In turn: no folder, a file in its place, a link to a folder, a link to a file, a pipe that
    // would block a plain read, and a directory where a file belongs.
    for (const std::string make : {"true", "touch net", "ln -s /root net", "mkdir net && ln -s /root/if-b net/if-a",
                                   "mkdir net && mkfifo net/if-a", "mkdir -p net/if-a"}) {
        ASSERT_EQ(shell("cd " + backup.folder() + " && rm -rf zrk && mkdir -p zrk/etc && cd zrk/etc && " + make).status,
                  0);
        EXPECT_EQ(restoreFolder(kRestoreAndPrune), -1) << make;
        EXPECT_EQ(QORVConfbkpRouterCpRestore("/etc/net/if-a", backup.open().get()), -1) << make;
        EXPECT_THAT(liveFiles(), ElementsAre("if-a=live")) << make;
    }
}

TEST_F(RouterCopies, AFileThatDoesNotFitKeepsItsContentAndTheNextIsStillTried) {
    const SmallDisk disk("/etc/net", 64);
    writeFile("/etc/net/if-a", "live");
    // Too large for the small disk. The old content has to survive, so the target must not be
    // emptied before the copy is complete.
    writeFile(mirror + "/if-a", std::string(100'000, 'x'));
    writeFile(mirror + "/if-b", "saved");
    EXPECT_EQ(restoreFolder(kRestoreAndKeep), -1);
    EXPECT_THAT(liveFiles(), ElementsAre("if-a=live", "if-b=saved"));
}

TEST_F(RouterCopies, ABackupCannotWidenAFilesMode) {
    const struct {
        std::string path;
        int before;
        int after;
    } cases[] = {{"/etc/net/kept", 0640, 0640}, {"/etc/net/new", -1, 0644}, {"/etc/ppp/pap-secrets", -1, 0600}};
    for (const auto& [path, before, after] : cases) {
        fs::create_directories(fs::path(path).parent_path());
        if (before >= 0) {
            writeFile(path, "", before);
        }
        writeFile(backup.folder() + "/zrk" + path, "saved");
        // Setuid and write access for everyone in the mirror must not reach the live file: an
        // existing file keeps its mode, a new one gets 0644, and pap-secrets 0600.
        fs::permissions(backup.folder() + "/zrk" + path, fs::perms(04666));
        EXPECT_EQ(QORVConfbkpRouterCpRestore(path.c_str(), backup.open().get()), 0);
        EXPECT_EQ(modeOf(path), after) << path;
    }
}

}  // namespace
