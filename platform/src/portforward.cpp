// A rule file has one rule a line: service, protocol, the router's port and the local port.

#include <algorithm>
#include <span>
#include <sstream>

#include <qorv/portforward.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/network_config.h>
#include <standin/store.h>

using namespace standin;

struct QORVPFConf {
    std::vector<std::string> rules;
};

namespace {

constexpr Table kRouters{"gateway_routers"};

bool isRule(const std::string& line) {
    std::istringstream words(line);
    std::string service;
    std::string protocol;
    uint16_t routerPort = 0;
    uint16_t localPort = 0;
    return words >> service >> protocol >> routerPort >> localPort && words.eof() &&
           (protocol == "tcp" || protocol == "udp");
}

std::vector<std::string> linesOf(const char* path) {
    return split(readFile(path).value_or(""), "\n");
}

std::string gatewayAddress() {
    return kSettings.get("QORV.Core.Network")["gateway"].asString();
}

}  // namespace

QORVPFConf* QORVPFRuleGetByPath(const char* path) {
    PLATFORM_CALL(nullptr, path);
    const auto text = readFile(path);
    if (!text) {
        return fail(kErrIo, nullptr);
    }
    std::vector<std::string> rules = split(*text, "\n");
    if (rules.empty()) {
        return fail(kErrNotFound, nullptr);
    }
    if (!std::ranges::all_of(rules, isRule)) {
        return fail(kErrBadArgument, nullptr);
    }
    return new QORVPFConf{std::move(rules)};
}

void QORVPFConfFree(QORVPFConf* conf) {
    delete conf;
}

int BRIKPFCountRuleConf(const QORVPFConf* conf, int /*flags*/) {
    return static_cast<int>(conf->rules.size());
}

int BRikQorvPortMapRulesConfigSet(const char* service, const QORVPortMapRule* rules, int count) {
    PLATFORM_CALL(-1, service, count);
    const std::string owner = std::string(service) + ' ';
    std::string text;
    for (const std::string& line : linesOf(kPortForwardFile)) {
        text += line.starts_with(owner) ? "" : line + '\n';
    }
    for (const QORVPortMapRule& rule : std::span(rules, count)) {
        const std::string line =
            owner + rule.protocol + ' ' + std::to_string(rule.routerPort) + ' ' + std::to_string(rule.localPort);
        if (!isRule(line)) {
            return fail(kErrBadArgument);
        }
        text += line + '\n';
    }
    return writeFile(kPortForwardFile, text) ? 0 : -1;
}

int BRikGetGatewayIP(char* address, size_t size) {
    PLATFORM_CALL(-1);
    return copyOut(gatewayAddress(), address, size) && *address ? 0 : fail(kErrNotFound);
}

int BRikGetRouterConf(const char* gateway, __tag_QORV_ROUTER_CONF* conf, __tag_QORV_LIBQORVPORTMAP_ERR* error,
                      bool /*detect*/) {
    PLATFORM_CALL(-1, gateway);
    const Json::Value router = kRouters.get(gateway);
    *error = router.isNull() ? kPortMapUnknownRouter : kPortMapOk;
    copyOut(router["upnp"].asString(), conf->upnp, sizeof conf->upnp);
    copyOut(router["natpmp"].asString(), conf->natpmp, sizeof conf->natpmp);
    return router.isNull() ? fail(kErrNotFound) : 0;
}

bool standin::setGatewayRouter(const std::string& upnp, const std::string& natpmp) {
    Json::Value router;
    router["upnp"] = upnp;
    router["natpmp"] = natpmp;
    return kRouters.put(gatewayAddress(), router);
}
