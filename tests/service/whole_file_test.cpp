#include <filesystem>

#include <standin/network_config.h>

#include "support/backup.h"

namespace fs = std::filesystem;

namespace {

using WholeFile = OnSampleAppliance;

TEST_F(WholeFile, AFileThatIsThereButCannotBeReadFailsTheExport) {
    const std::pair<const char*, std::string> cases[] = {
        {"ddns", "/etc/ddns_provider.conf"},
        {"router_conf", "/etc/portforward/rule.conf"},
        {"hopbridge", standin::kRelayFile},
    };
    for (const auto& [routine, path] : cases) {
        SCOPED_TRACE(routine);
        ASSERT_TRUE(fs::remove(path));
        EXPECT_EQ(Backup::withoutRows().exportRoutine(routine), 0);

        // No mode keeps root from reading a file, but a folder cannot be read as one.
        fs::create_directory(path);
        EXPECT_EQ(Backup::withoutRows().exportRoutine(routine), -1);
        EXPECT_THAT(systemLog(), testing::ContainsRegex("Failed to (open file:|read) " + path));
    }
}

// A restore reads a file back in hexadecimal, which the cell ceiling holds to half its size: the export holds the
// file to that, so that whatever goes out comes back.
TEST_F(WholeFile, TheLargestFileThatARestoreReadsGoesOutAndComesBack) {
    constexpr char kFile[] = "/etc/ddns_provider.conf";
    const std::string largest((size_t{32} << 20) - 1, 'p');
    writeFile(kFile, largest);
    const Backup backup = Backup::ofRoutine("ddns");
    becomeFactoryAppliance();
    EXPECT_EQ(backup.listRoutine("ddns").result, kListPresent);
    ASSERT_EQ(backup.importRoutine("ddns"), 0) << systemLog();
    EXPECT_TRUE(contentOf(kFile) == largest);

    writeFile(kFile, largest + 'p');
    EXPECT_EQ(Backup::withoutRows().exportRoutine("ddns"), -1);
    EXPECT_THAT(systemLog(), HasSubstr("The file /etc/ddns_provider.conf is 33554432 bytes long, more than the "
                                       "33554431 that it may have"));
}

}  // namespace
