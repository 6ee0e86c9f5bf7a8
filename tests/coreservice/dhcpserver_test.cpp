/*
 * These tests export the DHCP server's folder into a backup and import it again, checking the
 * results and the resulting files. The copy lies in the backup's own folder, so a test can alter
 * it between the two steps and see how an import treats it.
 */
#include <filesystem>

#include <qorvconf-backup/service/dhcpserver.h>

#include "support/backup.h"

namespace fs = std::filesystem;

namespace {

struct DhcpServer : OnFactoryAppliance {
    const Backup backup = Backup::withoutRows();
    // Built from backup.folder(), so backup has to stay declared before it.
    const std::string copy = backup.folder() + "/dhcpd";

    int exportFolder() const { return QORVConfbkpDhcpServerExport(backup.open().get()); }
    int importFolder() const { return QORVConfbkpDhcpServerImport(backup.open().get()); }
};

TEST_F(DhcpServer, GoesToAnotherRouterWithoutItsLeases) {
    writeFile("/etc/dhcpd/dhcpd.conf", "first");
    writeFile("/etc/dhcpd/pools/guest", "pool");
    writeFile("/etc/dhcpd/dhcpd.conf.leases", "old leases");
    ASSERT_EQ(exportFolder(), 0);
    EXPECT_THAT(namesIn(copy), ElementsAre("dhcpd.conf", "pools"));

    becomeFactoryAppliance();
    for (const char* name : {"dhcpd.conf", "dhcpd.conf.leases", "own"}) {
        writeFile(std::string("/etc/dhcpd/") + name, "second");
    }
    // Export leaves leases out, so this file is planted in the copy to show that import skips them
    // too.
    writeFile(copy + "/dhcpd.conf.leases", "slipped in");
    ASSERT_EQ(importFolder(), 0);
    EXPECT_EQ(contentOf("/run/dhcpd.conf"), "first") << "the server is restarted after the copy";
    EXPECT_EQ(contentOf("/etc/dhcpd/pools/guest"), "pool");
    EXPECT_EQ(contentOf("/etc/dhcpd/dhcpd.conf.leases"), "second");
    EXPECT_EQ(contentOf("/etc/dhcpd/own"), "second");
}

TEST_F(DhcpServer, ALinkedFolderIsCopiedAndKeepsItsLeases) {
    EXPECT_NE(exportFolder(), 0) << "there is no folder yet";

    writeFile("/var/dhcpd/dhcpd.conf", "linked");
    writeFile("/var/dhcpd/dhcpd.conf.leases", "leases");
    fs::create_directory_symlink("/var/dhcpd", "/etc/dhcpd");
    ASSERT_EQ(exportFolder(), 0);
    EXPECT_EQ(contentOf("/etc/dhcpd/dhcpd.conf.leases"), "leases");
    EXPECT_EQ(importFolder(), 0);
}

TEST_F(DhcpServer, OnlyACompleteCopyRestartsTheServer) {
    EXPECT_EQ(importFolder(), 0) << "the backup has no such folder";

    writeFile(copy + "/a", "saved");
    // A link in the copy stops the import before it creates the target folder.
    fs::create_symlink("/etc/hostname", copy + "/link");
    EXPECT_EQ(importFolder(), -1);
    EXPECT_FALSE(fs::exists("/etc/dhcpd"));

    fs::remove(copy + "/link");
    writeFile(copy + "/b", "saved");
    // A folder sits where the file a must go, so a fails, b still arrives and no restart is tried.
    fs::create_directories("/etc/dhcpd/a");
    EXPECT_EQ(importFolder(), -1);
    EXPECT_EQ(contentOf("/etc/dhcpd/b"), "saved");
    EXPECT_THAT(callsOf({"BRIKCExecl"}), IsEmpty());

    fs::remove("/etc/dhcpd/a");
    // The copy now completes, yet the failed restart alone still gives -1.
    EXPECT_EQ(importFolder(), -1) << "the server has no configuration to start with";
    EXPECT_EQ(contentOf("/etc/dhcpd/a"), "saved");
    EXPECT_THAT(systemLog(), HasSubstr("qorvdhcpserver restart failure"));
}

}  // namespace
