#include <algorithm>
#include <cctype>
#include <cstring>

#include <qorv/keyfile.h>
#include <qorv/region.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr char kNtpEnable[] = "ntp.enable";
constexpr char kNtpRunAsServer[] = "ntp.run_as_server";

// Keys of the system settings.
constexpr char kNtpServerKey[] = "ntpdate_server";
constexpr char kZoneKey[] = "timezone";
constexpr char kCodePageKey[] = "codepage";

bool isZoneName(std::string_view name) {
    const auto isAllowed = [](unsigned char c) { return std::isalnum(c) || std::strchr("/_+-", c); };
    return !name.empty() && name.front() != '/' && std::ranges::all_of(name, isAllowed);
}

bool isCodePageName(std::string_view name) {
    return name.size() == 3 && std::ranges::all_of(name, [](unsigned char c) { return std::islower(c); });
}

}  // namespace

int QORVNtpGet(QORVNtpConf* conf) {
    PLATFORM_CALL(-1);
    *conf = {};
    const bool isRead = getSetting(kNtpEnable, &conf->enable) == 0 &&
                        getSetting(kNtpRunAsServer, &conf->runAsServer) == 0 &&
                        BRIKCFileGetKeyValue(kSystemSettings, kNtpServerKey, conf->server, sizeof conf->server, 0) >= 0;
    return isRead ? 0 : -1;
}

int QORVNtpSetConfig(QORVNtpConf* conf) {
    const std::string server(conf->server, strnlen(conf->server, sizeof conf->server));
    PLATFORM_CALL(-1, conf->enable, conf->runAsServer, server);
    if (server.size() == sizeof conf->server || (conf->enable && server.empty())) {
        return fail(kErrBadArgument);
    }
    Batch batch;
    const bool isStored = BRIKCINFOSetKeyValue(kNtpServerKey, server.c_str()) == 0 &&
                          setSetting(kNtpEnable, conf->enable) == 0 &&
                          setSetting(kNtpRunAsServer, conf->runAsServer) == 0;
    return isStored && batch.commit() ? 0 : -1;
}

int QORVZoneGet(char* zone, size_t size, int* length) {
    PLATFORM_CALL(-1);
    if (BRIKCFileGetKeyValue(kSystemSettings, kZoneKey, zone, size, 0) <= 0) {
        return fail(kErrNotFound);
    }
    *length = static_cast<int>(std::strlen(zone));
    return 0;
}

int QORVZoneSet(const char* zone) {
    PLATFORM_CALL(-1, zone);
    return zone && isZoneName(zone) ? BRIKCINFOSetKeyValue(kZoneKey, zone) : fail(kErrBadArgument);
}

int BRIKCCodePageSet(int store, const char* codePage) {
    PLATFORM_CALL(-1, store, codePage);
    if (!codePage || !isCodePageName(codePage)) {
        return fail(kErrBadArgument);
    }
    return store ? BRIKCINFOSetKeyValue(kCodePageKey, codePage) : 0;
}
