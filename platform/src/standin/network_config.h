// Where the stand-in keeps the network's settings and what is in effect of them, and how that area fails.
#pragma once

#include <stdexcept>
#include <string>

namespace standin {

inline constexpr char kInterfaceFile[] = "/etc/network/interfaces.json";
inline constexpr char kDdnsFile[] = "/etc/ddns.conf";
inline constexpr char kRelayFile[] = "/usr/qorv/etc/qorvrelayd/qorvrelayd.conf";
inline constexpr char kPortForwardFile[] = "/etc/portforward/rule.conf";

/// Each holds the settings that a service was started with, for as long as it runs.
inline constexpr char kActiveNetwork[] = "/run/network.active";
inline constexpr char kActiveTrafficControl[] = "/run/tc.active";
inline constexpr char kActiveDosProtection[] = "/run/dos.active";
inline constexpr char kActiveIpv4Routes[] = "/run/routes-ipv4.active";
inline constexpr char kActiveIpv6Routes[] = "/run/routes-ipv6.active";

/// Says how the router at the gateway is managed.
bool setGatewayRouter(const std::string& upnp, const std::string& natpmp);

/// The failure result of a function that reports its failures by throwing.
template <class Result = void>
[[noreturn]] Result throwFailure(const char* what) {
    throw std::runtime_error(what);
}

}  // namespace standin
