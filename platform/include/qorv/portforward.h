// The ports that the appliance has the router at its gateway forward to it.
#pragma once

#include <cstddef>

/// The rules of one rule file.
struct QORVPFConf;

struct QORVPortMapRule {
    const char* protocol;  ///< "tcp" or "udp".
    unsigned routerPort;
    unsigned localPort;
};

/// Each is "yes" when the router is managed through that protocol.
struct __tag_QORV_ROUTER_CONF {
    char upnp[8];
    char natpmp[8];
};

enum __tag_QORV_LIBQORVPORTMAP_ERR : int { kPortMapOk = 0, kPortMapUnknownRouter = 1 };

inline constexpr size_t kGatewaySize = 100;

extern "C" {

/// NULL when the file is corrupted or cannot be read, and with the error kErrNotFound when it holds no rule.
QORVPFConf* QORVPFRuleGetByPath(const char* path);
void QORVPFConfFree(QORVPFConf* conf);
int BRIKPFCountRuleConf(const QORVPFConf* conf, int flags);

/// Replaces the rules of one service in the live rule file. Negative on failure.
int BRikQorvPortMapRulesConfigSet(const char* service, const QORVPortMapRule* rules, int count);

/// 0 on success.
int BRikGetGatewayIP(char* address, size_t size);
int BRikGetRouterConf(const char* gateway, __tag_QORV_ROUTER_CONF* conf, __tag_QORV_LIBQORVPORTMAP_ERR* error,
                      bool detect);
}
