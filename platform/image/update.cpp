#include "settings.h"

namespace image {
namespace {

constexpr char kApi[] = "QORV.Core.Upgrade.Setting";

void factory() {
    setThroughWebApi(kApi, 3, R"({"install": "never", "schedule": {"days": [], "hour": 0}})");
}

void sample() {
    setThroughWebApi(kApi, 3, R"({"install": "important", "schedule": {"days": [2, 6], "hour": 4}})");
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
