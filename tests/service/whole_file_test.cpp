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

// A file goes out up to the cell ceiling, NUL bytes and all, and whatever goes out comes back.
TEST_F(WholeFile, AFileUpToTheCellCeilingGoesOutAndComesBack) {
    constexpr char kFile[] = "/etc/ddns_provider.conf";
    std::string large((size_t{40} << 20), 'p');
    large[large.size() / 2] = '\0';
    writeFile(kFile, large);
    const Backup backup = Backup::ofRoutine("ddns");
    becomeFactoryAppliance();
    EXPECT_EQ(backup.listRoutine("ddns").result, kListPresent);
    ASSERT_EQ(backup.importRoutine("ddns"), 0) << systemLog();
    EXPECT_TRUE(contentOf(kFile) == large);

    writeFile(kFile, std::string((size_t{64} << 20) + 1, 'p'));
    EXPECT_EQ(Backup::withoutRows().exportRoutine("ddns"), -1);
    EXPECT_THAT(systemLog(), HasSubstr("too big"));
}

}  // namespace
