#include <unistd.h>

#include <stdexcept>

#include <qorv/network_config.h>

#include <qorvconf-backup/service/network_general.h>

#include "service/network_common.h"
#include "util/log.h"
#include "util/system.h"

using namespace confbkp;

namespace {

constexpr char kApi[] = "QORV.Core.Network";
constexpr int kApiVersion = 2;
constexpr int kConfigVersion = 1;

std::string NetworkGeneralConfigKey() {
    return "NETWORK_GENERAL_config";
}

// Gives the answer's data.
Json::Value callNetworkApi(const char* method, const Json::Value& params = {}) {
    const Json::Value answer = callWebApi(kApi, kApiVersion, method, params);
    if (!isSuccess(answer)) {
        throw std::runtime_error("error code " + std::to_string(answer["error"].get("code", -1).asInt()));
    }
    return answer.get("data", Json::objectValue);
}

// What the interfaces, the domain or a DHCP server decide is not this service's to restore.
Json::Value withoutDerivedSettings(Json::Value config) {
    for (const char* member : {"gateway_info", "enable_windomain", "gateway", "v6gateway"}) {
        config.removeMember(member);
    }
    if (!config.get("dns_manual", false).asBool()) {
        config.removeMember("dns_primary");
        config.removeMember("dns_secondary");
    }
    return config;
}

Json::Value readSettings() {
    Json::Value settings;
    settings["config"] = withoutDerivedSettings(callNetworkApi("get"));
    settings["proxy_config"] = qorv::network::ProxyConfigExport()["PROXY"];
    settings["config_version"] = kConfigVersion;
    return settings;
}

void applySettings(const Json::Value& settings) {
    callNetworkApi("set", settings["config"]);
    Json::Value proxy;
    proxy["PROXY"] = settings["proxy_config"];
    if (!qorv::network::ProxyConfigImport(proxy)) {
        throw std::runtime_error("Failed to ProxyConfigImport().");
    }
}

void dropProxyCache() {
    unlink("/tmp/qorvproxy.conf");
}

}  // namespace

int QORVConfbkpNetworkGeneralExport(_tag_qorv_confbkp* h) {
    return jsonRoutine([h] { ExportJsonConfig(h, NetworkGeneralConfigKey(), readSettings); },
                       "Failed to export config from network general");
}

int QORVConfbkpNetworkGeneralImport(_tag_qorv_confbkp* h) {
    return jsonRoutine([h] { ImportJsonConfig(h, NetworkGeneralConfigKey(), applySettings, noHook, dropProxyCache); },
                       "Failed to import for network general");
}

namespace QORV::Backup {

ConfListResult QORVConfbkpNetworkGeneralList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) {
    return listConfig(h, NetworkGeneralConfigKey());
}

}  // namespace QORV::Backup
