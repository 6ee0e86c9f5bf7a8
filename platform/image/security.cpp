/*
 * Sets login session and embedding rules through the web API. The calls run as the administrator,
 * whom the Accounts stage has created by then. The sample step sends only the keys it changes.
 */
#include "settings.h"

namespace image {
namespace {

constexpr char kApi[] = "QORV.Core.Security.HVN";
constexpr char kEmbedApi[] = "QORV.Core.Security.HVN.Embed";

void factory() {
    setThroughWebApi(kApi, 4, R"({"logout_minutes": 15, "check_client_address": true})");
    setThroughWebApi(kEmbedApi, 1, R"({"block_frames": true, "allowed_sites": []})");
}

void sample() {
    setThroughWebApi(kApi, 4, R"({"logout_minutes": 45})");
    setThroughWebApi(kEmbedApi, 1, R"({"allowed_sites": ["intranet.example.com"]})");
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
