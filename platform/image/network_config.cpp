/*
 * Seeds the network in the System stage, ahead of accounts, shares and services. The factory step
 * writes a complete state with DHCP on both interfaces; the sample step gives eth0 a fixed address
 * and adds DNS servers, a proxy and static routes.
 */
#include <qorv/network_config.h>
#include <qorv/systemd.h>
#include <standin/files.h>
#include <standin/network_config.h>
#include <standin/store.h>

#include "seed.h"

using namespace qorv::network;
using namespace standin;

namespace image {
namespace {

constexpr char kGeneralSettings[] = "QORV.Core.Network";

// Writes the same text to the interface file and to the active network file, so that the
// configured and the running state agree.
void runInterfaces(const char* settings) {
    must(writeFile(kInterfaceFile, settings));
    must(writeFile(kActiveNetwork, settings));
}

void factory() {
    runInterfaces(R"({"eth0": {"dhcp": true, "mtu": 1500}, "eth1": {"dhcp": true, "mtu": 1500}})");
    must(QORVSystemdEnable("qorvnetd"));
    // This object has to be complete, as the sample step only edits it.
    must(kSettings.put(kGeneralSettings, parseJson(R"({
        "dns_manual": false, "dns_primary": "192.0.2.1", "dns_secondary": "", "multi_gateway": false,
        "gateway": "192.0.2.1", "v6gateway": "", "gateway_info": {"ifname": "eth0"}, "enable_windomain": false})")));
    must(setGatewayRouter("no", "no"));
    must(ProxyConfigImport(parseJson(R"({"PROXY": {"enable": false}})")));
    StaticRouteConfigImport(parseJson(R"({"ipv4": [], "ipv6": []})"));
}

void sample() {
    runInterfaces(R"({"eth0": {"dhcp": false, "address": "192.0.2.10", "prefix": 24, "mtu": 9000},
                      "eth1": {"dhcp": true, "mtu": 1500}})");
    // Reads the stored object, changes four keys and puts it back. The others, such as gateway and
    // gateway_info, keep their factory values; putting a fresh object would lose them.
    Json::Value general = kSettings.get(kGeneralSettings);
    general["dns_manual"] = true;
    general["dns_primary"] = "192.0.2.53";
    general["dns_secondary"] = "198.51.100.53";
    general["multi_gateway"] = true;
    must(kSettings.put(kGeneralSettings, general));
    must(setGatewayRouter("yes", "no"));
    must(ProxyConfigImport(parseJson(R"({"PROXY": {
        "enable": true, "host": "proxy.example.com", "port": 3128, "user": "nas", "password": "Sesame-proxy"}})")));
    // The gateway of the IPv4 route lies in the /24 network given to eth0 above, so change the two
    // together.
    StaticRouteConfigImport(parseJson(R"({"ipv4": [{"network": "198.51.100.0/24", "gateway": "192.0.2.254"}],
                                          "ipv6": [{"network": "2001:db8:2::/48", "gateway": "2001:db8:1::1"}]})"));
}

const Seed kSeed(Stage::System, factory, sample);

}  // namespace
}  // namespace image
