#include <qorv/firewall.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/hash.h>
#include <standin/network_config.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr char kTrafficControlFolder[] = "/etc/tc";
constexpr char kDosFolder[] = "/etc/fw_security";
constexpr char kFirewall[] = "firewall.config";
constexpr char kFirewallSettings[] = "config_firewall_settings";

std::string settingsIn(const std::string& folder) {
    return folder + "/settings.json";
}

int loadPairs(const char* folder, BRIKSZHASH** settings) {
    const Json::Value stored = parseJson(readFile(settingsIn(folder)).value_or(""));
    if (!stored.isObject()) {
        return fail(kErrIo);
    }
    for (const std::string& key : stored.getMemberNames()) {
        (*settings)->pairs[key] = stored[key].asString();
    }
    return 0;
}

int storePairs(const char* folder, const BRIKSZHASH* settings) {
    Json::Value stored(Json::objectValue);
    for (const auto& [key, value] : settings->pairs) {
        stored[key] = value;
    }
    return writeFile(settingsIn(folder), toText(stored)) ? 0 : -1;
}

}  // namespace

int QORVFwTcConfigExport(BRIKSZHASH** settings) {
    PLATFORM_CALL(-1);
    return loadPairs(kTrafficControlFolder, settings);
}

int QORVFwTcConfigImport(const BRIKSZHASH* settings) {
    PLATFORM_CALL(-1);
    return storePairs(kTrafficControlFolder, settings);
}

int QORVFwTcRestart(const char* folder) {
    PLATFORM_CALL(-1, folder);
    const auto settings = readFile(settingsIn(folder));
    return settings && writeFile(kActiveTrafficControl, *settings) ? 0 : fail(kErrIo);
}

int QORVDosConfigExport(BRIKSZHASH** settings) {
    PLATFORM_CALL(-1);
    return loadPairs(kDosFolder, settings);
}

int QORVDosConfigImport(const BRIKSZHASH* settings) {
    PLATFORM_CALL(-1);
    return storePairs(kDosFolder, settings);
}

namespace FW {

void QORVFW_JSON_DB::exportConfig(Json::Value& config) {
    constexpr char kUnreadable[] = "the firewall database cannot be read";
    PLATFORM_CALL_NAMED("QORVFW_JSON_DB::exportConfig", throwFailure(kUnreadable));
    config = kSettings.get(kFirewall);
    if (!config.isObject()) {
        throwFailure(kUnreadable);
    }
}

void QORVFW_JSON_DB::importConfig(const Json::Value& config) {
    constexpr char kUnwritable[] = "the firewall database cannot be written";
    PLATFORM_CALL_NAMED("QORVFW_JSON_DB::importConfig", throwFailure(kUnwritable));
    if (!config.isObject() || !config["rules"].isArray() || !config[kFirewallSettings].isObject()) {
        throwFailure("these are no firewall settings");
    }
    if (!kSettings.put(kFirewall, config)) {
        throwFailure(kUnwritable);
    }
}

bool QORVFW::fwDisable() {
    PLATFORM_CALL_NAMED("QORVFW::fwDisable", false);
    Json::Value config = kSettings.get(kFirewall);
    config[kFirewallSettings]["status"] = false;
    return kSettings.put(kFirewall, config);
}

}  // namespace FW
