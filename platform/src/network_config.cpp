#include <algorithm>

#include <qorv/network_config.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/network_config.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr char kRoutes[] = "network.static_routes";
constexpr char kProxy[] = "network.proxy";

constexpr char kUnreadable[] = "the settings cannot be read";
constexpr char kUnwritable[] = "the settings cannot be stored";
constexpr char kInvalid[] = "the settings are not valid on this system";

Json::Value required(Json::Value settings) {
    return settings.isObject() ? std::move(settings) : throwFailure<Json::Value>(kUnreadable);
}

Json::Value liveInterfaces() {
    return required(parseJson(readFile(kInterfaceFile).value_or("")));
}

bool isRouteList(const Json::Value& routes) {
    return routes.isArray() && std::all_of(routes.begin(), routes.end(), [](const Json::Value& route) {
               return route.isObject() && route["network"].isString() && route["gateway"].isString();
           });
}

int refreshRoutes(const char* family, const char* activeFile) {
    return writeFile(activeFile, toText(kSettings.get(kRoutes)[family])) ? 0 : -1;
}

}  // namespace

namespace qorv::network {

Json::Value NetworkInterfaceConfigExport() {
    PLATFORM_CALL(throwFailure<Json::Value>(kUnreadable));
    return liveInterfaces();
}

void NetworkInterfaceConfigImport(const Json::Value& settings) {
    PLATFORM_CALL(throwFailure(kUnwritable));
    if (!NetworkInterfaceConfigSupport(settings)) {
        throwFailure(kInvalid);
    }
    Json::Value interfaces = liveInterfaces();
    for (const std::string& name : settings.getMemberNames()) {
        interfaces[name] = settings[name];
    }
    if (!writeFile(kInterfaceFile, toText(interfaces))) {
        throwFailure(kUnwritable);
    }
}

bool NetworkInterfaceConfigSupport(const Json::Value& settings) {
    PLATFORM_CALL(throwFailure<bool>(kUnreadable));
    const Json::Value live = liveInterfaces();
    const auto fits = [&](const std::string& name) {
        const Json::Value& wanted = settings[name];
        return live.isMember(name) && wanted.isObject() && (wanted["dhcp"] == true || wanted["address"].isString());
    };
    return settings.isObject() && !settings.empty() && std::ranges::all_of(settings.getMemberNames(), fits);
}

Json::Value NetworkInterfaceRedirectCheck(const Json::Value& settings) {
    PLATFORM_CALL(throwFailure<Json::Value>(kUnreadable));
    const Json::Value live = liveInterfaces();
    Json::Value answer = parseJson(R"({"redirect": false, "addresses": []})");
    for (const std::string& name : settings.getMemberNames()) {
        const Json::Value& address = settings[name]["address"];
        if (address != live[name]["address"]) {
            answer["redirect"] = true;
        }
        if (address.isString()) {
            answer["addresses"].append(address);
        }
    }
    return answer;
}

Json::Value StaticRouteConfigExport() {
    PLATFORM_CALL(throwFailure<Json::Value>(kUnreadable));
    return required(kSettings.get(kRoutes));
}

void StaticRouteConfigImport(const Json::Value& settings) {
    PLATFORM_CALL(throwFailure(kUnwritable));
    if (!settings.isObject() || !isRouteList(settings["ipv4"]) || !isRouteList(settings["ipv6"])) {
        throwFailure(kInvalid);
    }
    if (!kSettings.put(kRoutes, settings)) {
        throwFailure(kUnwritable);
    }
}

Json::Value ProxyConfigExport() {
    PLATFORM_CALL(throwFailure<Json::Value>(kUnreadable));
    Json::Value settings(Json::objectValue);
    if (kSettings.has(kProxy)) {
        settings["PROXY"] = required(kSettings.get(kProxy));
    }
    return settings;
}

bool ProxyConfigImport(const Json::Value& settings) {
    PLATFORM_CALL(false);
    const Json::Value& proxy = settings["PROXY"];
    return proxy.isNull() || (proxy.isObject() ? kSettings.put(kProxy, proxy) : fail(kErrBadArgument, false));
}

}  // namespace qorv::network

namespace qorvnetwork::network {

int StaticRoute::RefreshIpv4Rules() {
    PLATFORM_CALL_NAMED("StaticRoute::RefreshIpv4Rules", -1);
    return refreshRoutes("ipv4", kActiveIpv4Routes);
}

int StaticRoute::RefreshIpv6Rules() {
    PLATFORM_CALL_NAMED("StaticRoute::RefreshIpv6Rules", -1);
    return refreshRoutes("ipv6", kActiveIpv6Routes);
}

}  // namespace qorvnetwork::network
