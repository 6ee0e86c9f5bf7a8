#include <qorv/user.h>
#include <qorv/webapi.h>
#include <standin/files.h>

#include "seed.h"

namespace image {
namespace {

void setTerminal(const char* params) {
    Json::Value answer;
    QORV::APIRunner::Exec(answer, "QORV.Core.Terminal", 3, "set", standin::parseJson(params), kAdminName);
    must(answer["success"].asBool());
}

void factory() {
    setTerminal(R"({"enable_telnet": false, "enable_ssh": false, "ssh_cipher": ["aes128-ctr", "aes256-ctr"],
                    "ssh_kex": ["ecdh-sha2-nistp256"], "ssh_mac": ["hmac-sha2-256"]})");
}

void sample() {
    setTerminal(R"({"enable_telnet": true, "enable_ssh": true, "ssh_port": 2222, "ssh_cipher": ["aes256-ctr"],
                    "ssh_kex": ["curve25519-sha256", "ecdh-sha2-nistp384"], "ssh_mac": ["hmac-sha2-512"]})");
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
