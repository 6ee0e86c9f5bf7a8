// The settings of interfaces, static routes and the proxy, each as one JSON value. What an Export gives, its Import
// takes. Unless said otherwise, a failure is thrown.
#pragma once

#include <json/value.h>

namespace qorv::network {

Json::Value NetworkInterfaceConfigExport();
/// The settings take effect when the network next starts.
void NetworkInterfaceConfigImport(const Json::Value& settings);
/// True when this system has every interface that the settings name.
bool NetworkInterfaceConfigSupport(const Json::Value& settings);
/// {"redirect": whether the settings move the appliance, "addresses": the fixed addresses that it would then have}
Json::Value NetworkInterfaceRedirectCheck(const Json::Value& settings);

Json::Value StaticRouteConfigExport();
void StaticRouteConfigImport(const Json::Value& settings);

/// An object whose member "PROXY" holds the settings.
Json::Value ProxyConfigExport();
/// False on failure. A null "PROXY" changes nothing.
bool ProxyConfigImport(const Json::Value& settings);

}  // namespace qorv::network

namespace qorvnetwork::network {

/// Puts the stored routes of one address family into effect. Negative on failure.
class StaticRoute {
public:
    int RefreshIpv4Rules();
    int RefreshIpv6Rules();
};

}  // namespace qorvnetwork::network
