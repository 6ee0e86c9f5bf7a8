#include <qorv/ddns.h>
#include <qorv/keyfile.h>
#include <standin/call.h>
#include <standin/ddns.h>
#include <standin/network_config.h>

using namespace standin;

namespace {

bool recordSays(const char* record, const char* key, const std::string& value) {
    char stored[256];
    return BRIKCFileGetSectionValue(kDdnsFile, record, key, stored, sizeof stored) > 0 && stored == value;
}

}  // namespace

std::vector<std::string> standin::enabledDdnsRecords(const char* key, const std::string& value) {
    std::vector<std::string> found;
    BRIKSZLIST* records = BRIKCSzListAlloc(1);
    const int count = BRIKCFileEnumSection(kDdnsFile, &records);
    for (int index = 0; index < count; ++index) {
        const char* record = BRIKCSzListGet(records, index);
        if (recordSays(record, "enable", "yes") && recordSays(record, key, value)) {
            found.emplace_back(record);
        }
    }
    BRIKCSzListFree(records);
    return found;
}

int QORVDDNSIsServiceEnable() {
    PLATFORM_CALL(-1);
    return !enabledDdnsRecords("enable", "yes").empty();
}

int QORVDDNSIsHeartbeatEnable() {
    PLATFORM_CALL(-1);
    return !enabledDdnsRecords("heartbeat", "yes").empty();
}
