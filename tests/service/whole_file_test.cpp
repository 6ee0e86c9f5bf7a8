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

}  // namespace
