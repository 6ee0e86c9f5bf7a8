#include <filesystem>

#include <qorv/keyfile.h>
#include <standin/control.h>
#include <standin/files.h>

#include "seed.h"

namespace fs = std::filesystem;

namespace image {
namespace {

constexpr uint64_t kTebibyte = 1ULL << 40;

void factory() {
    for (const char* folder : {"/root", "/run", "/tmp", "/var/log", "/var/tmp"}) {
        fs::create_directories(folder);
    }
    fs::permissions("/tmp", fs::perms::all | fs::perms::sticky_bit);
    fs::copy_file(kDefaultSettings, kSystemSettings);
    must(standin::writeFile(standin::kSystemLog, ""));
    installProgram("qorvconfbkp", "/usr/qorv/bin/qorvconfbkp");

    standin::putVolume({1, kLocationInternal, FsType::Ext4, 1, 1, "/volume1", 2 * kTebibyte});
    standin::putVolume({2, kLocationInternal, FsType::Btrfs, 1, 1, "/volume2", 4 * kTebibyte});

    standin::claimPorts("http", 80, 80);
    standin::claimPorts("http", 443, 443);
    standin::claimPorts("management", 5000, 5001);
    standin::claimPorts("smb", 445, 445);
}

const Seed kSeed(Stage::System, factory, nullptr);

}  // namespace
}  // namespace image
