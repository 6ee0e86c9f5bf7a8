#include <qorv/keyfile.h>
#include <qorv/w3.h>
#include <standin/files.h>

#include "seed.h"

using namespace qorvw3;

namespace image {
namespace {

void factory() {
    HVN web{Engine()};
    must(web.SetHttpPort(PortValidator(5000)) && web.SetHttpsPort(PortValidator(5001)));
    must(web.SetEnableSPDY(true) && web.SetMaxConnections(1024) && web.Set());
}

void sampleServer() {
    HVN web{Engine()};
    must(web.setHSTS(true) && web.setHTTPCompression(true) && web.SetEnableSPDY(false));
    must(web.SetServerHeader(true, "Alice's server"));
    must(web.SetEnableReusePort(true));
#ifdef __x86_64__  // Other machines have no such setting.
    must(web.SetEnableCustomizedMaxConnections(true) && web.SetMaxConnections(4096));
#endif
    must(web.Set());

    must(BRIKCINFOSetKeyValue("external_host_ip", "nas.example.com"));
    must(BRIKCINFOSetKeyValue("external_port_hvn_https", "8443"));
}

void samplePortal() {
    using standin::parseJson;

    ReverseProxy rules{Engine()};
    must(rules.createWithId(parseJson(R"({"description": "wiki", "frontend": "https://wiki.example.com",
        "backend": "http://localhost:8081", "headers": {"X-Token": "Sesame-proxy"}})"),
                            "3f2b8c1e-5a47-4d09-9c61-0b7e2d4a8f15") == 0);
    must(rules.createWithId(parseJson(R"({"description": "camera", "frontend": "https://camera.example.com",
        "backend": "http://192.168.1.40"})"),
                            "a81d6e90-2c3b-47f5-8e14-6d9f0c5b7a32") == 0);
    must(rules.Set());

    AccessControl profiles{Engine()};
    must(profiles.create(parseJson(R"({"name": "office", "rules": [{"address": "192.168.1.0/24", "allow": true}]})")));
    must(profiles.create(parseJson(R"({"name": "nobody", "rules": [{"address": "", "allow": false}]})")));
    must(profiles.Set());
}

void sample() {
    sampleServer();
    samplePortal();
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
