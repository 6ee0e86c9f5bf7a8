#include <filesystem>

#include <qorv/keyfile.h>
#include <standin/files.h>

#include "seed.h"

namespace image {
namespace {

constexpr char kLiveFile[] = "/etc/snmp/snmpd.conf";
constexpr char kSavedFile[] = "/etc/snmp/snmpd.conf.bak";
constexpr mode_t kOwnerOnly = 0600;

constexpr char kFixedLines[] = "rocommunity plek localhost\nincludeDir /etc/snmp/config.d\n";
constexpr char kSampleLines[] = R"(rocommunity SesameCommunity
rocommunity6 SesameCommunity
createuser monitor SHA SesamePassword AES SesamePrivacy
rouser monitor
sysName sample-nas
sysContact Alice O'Neil <alice@example.com>
sysLocation Rack 4, second floor
)";

void factory() {
    std::filesystem::create_directories("/etc/snmp/config.d");
    must(standin::writeFile(kLiveFile, kFixedLines, kOwnerOnly));
    must(BRIKCINFOSetKeyValue("runsnmpd", "no"));
}

void sample() {
    for (const char* path : {kLiveFile, kSavedFile}) {
        must(standin::writeFile(path, std::string(kFixedLines) + kSampleLines, kOwnerOnly));
    }
    must(BRIKCINFOSetKeyValue("runsnmpd", "yes"));
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
