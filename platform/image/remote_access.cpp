// How the appliance is reached from outside: DDNS, port forwarding and the relay.

#include <qorv/keyfile.h>
#include <qorv/portforward.h>
#include <qorv/systemd.h>
#include <standin/files.h>
#include <standin/network_config.h>

#include "seed.h"

using namespace standin;

namespace image {
namespace {

// Only the owner may read or write; the factory step passes this for the DDNS and relay files.
constexpr mode_t kPrivate = 0600;
constexpr char kProviderFile[] = "/etc/ddns_provider.conf";
constexpr char kRelayMiscFile[] = "/usr/qorv/etc/qorvrelayd/misc.conf";
constexpr char kRelayServicesFile[] = "/usr/qorv/etc/qorvrelayd/services.conf";

void factory() {
    // The links are made in the factory step alone: the sample step runs on the same appliance,
    // where making them again would throw.
    installProgram("qorvddnsinfo", "/usr/qorv/sbin/qorvddnsinfo");
    must(writeFile(kDdnsFile, "", kPrivate));
    // Each section is a DDNS provider, named as the provider key of the DDNS file refers to it.
    must(writeFile(kProviderFile, "[Tallwick]\n\tqueryurl=https://ddns.tallwick.example/update\n"));
    must(BRIKCINFOSetKeyValue("ddns_update", "no"));

    must(writeFile(kPortForwardFile, ""));

    installProgram("qorvrelayd", "/usr/qorv/sbin/qorvrelayd");
    must(writeFile(kRelayFile, R"({"enable": false, "alias": "", "verbose": false})", kPrivate));
    must(writeFile(kRelayMiscFile, R"({"map_ports": false})"));
    must(writeFile(kRelayServicesFile, R"({"allowed": []})"));
}

void sample() {
    // Replaces the empty file of the factory step with one entry. Its provider, Example, is the
    // section that the next call adds.
    must(writeFile(kDdnsFile,
                   "[office]\n\tprovider=Example\n\thostname=nas.example.com\n\tusername=o'brien\n"
                   "\tpasswd=Sesame-ddns\n\tenable=yes\n\theartbeat=yes\n"));
    // Appends, so that the factory's provider stays in the list.
    must(appendToFile(kProviderFile, "[Example]\n\tqueryurl=https://ddns.example.com/update\n"));
    must(BRIKCINFOSetKeyValue("ddns_update", "yes"));

    const QORVPortMapRule web{"tcp", 8443, 443};
    const QORVPortMapRule relay{"udp", 40443, 40443};
    // The last argument is the number of rules behind the pointer. Each name has a rule set of its
    // own, so the web and relay rules are stored by separate calls.
    must(BRikQorvPortMapRulesConfigSet("web", &web, 1));
    must(BRikQorvPortMapRulesConfigSet("hopbridge", &relay, 1));

    // Writes the whole object, so keys that don't change, such as verbose, have to be repeated.
    must(writeFile(kRelayFile, R"({"enable": true, "alias": "office", "token": "Sesame-relay", "verbose": false})"));
    must(writeFile(kRelayMiscFile, R"({"map_ports": true})"));
    must(writeFile(kRelayServicesFile, R"({"allowed": ["management", "web"]})"));

    // Enables the units only after the files above are written.
    for (const char* unit : {"ddnsd", "heartbeatd", "upnpd"}) {
        must(QORVSystemdEnable(unit));
    }
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
