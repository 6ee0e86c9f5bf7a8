/*
 * Seeds traffic control, DoS protection and the firewall rules. Both steps take the same path with
 * other values, the factory step with everything off and the sample step with limits and rules for
 * eth0 and the ports.
 */
#include <qorv/firewall.h>
#include <standin/files.h>
#include <standin/hash.h>

#include "seed.h"

using standin::parseJson;

namespace image {
namespace {

// The import comes first, so that the restart brings up traffic control with the new settings.
void setTrafficControl(const BRIKSZHASH& settings) {
    must(QORVFwTcConfigImport(&settings));
    must(QORVFwTcRestart("/etc/tc"));
}

// The settings map the name of each interface to yes or no.
void setDosProtection(const BRIKSZHASH& settings) {
    must(QORVDosConfigImport(&settings));
}

void factory() {
    setTrafficControl({});
    setDosProtection({{{"eth0", "no"}, {"eth1", "no"}}});
    FW::QORVFW_JSON_DB().importConfig(parseJson(R"({"config_firewall_settings": {"status": false}, "rules": []})"));
}

void sample() {
    setTrafficControl({{{"eth0.ftp.ceiling", "8000"}, {"eth0.ftp.guaranteed", "1000"}}});
    setDosProtection({{{"eth0", "yes"}, {"eth1", "no"}}});
    FW::QORVFW_JSON_DB().importConfig(parseJson(R"({"config_firewall_settings": {"status": true}, "rules": [
        {"source": "192.0.2.0/24", "ports": "all", "policy": "allow"},
        {"source": "all", "ports": "2222", "policy": "deny"}]})"));
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
