#include <qorv/bandwidth.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/share.h>
#include <standin/store.h>

using namespace standin;

namespace {

// For each account, its limits by protocol.
constexpr Table kLimits{"account_bandwidth"};

std::string keyOf(BandwidthOwner owner, unsigned id) {
    return (owner == BandwidthOwner::Group ? "group." : "user.") + std::to_string(id);
}

}  // namespace

int QORVBandwidthConfGetByID(BandwidthOwner owner, unsigned id, int protocol, QORVAccountBandwidth* limits) {
    PLATFORM_CALL(-1, owner, id, protocol);
    const Json::Value stored = kLimits.get(keyOf(owner, id)).get(std::to_string(protocol), {});
    *limits = {.id = id,
               .state = stored["state"].asInt(),
               .protocol = protocol,
               .owner = owner,
               .uploadRate = stored["upload"].asUInt64(),
               .downloadRate = stored["download"].asUInt64(),
               .uploadRate2 = stored["upload2"].asUInt64(),
               .downloadRate2 = stored["download2"].asUInt64()};
    copyOut(stored["plan"].asString(), limits->schedulePlan, sizeof limits->schedulePlan);
    return 0;
}

int QORVBandwidthConfSetByID(const QORVAccountBandwidth* limits) {
    PLATFORM_CALL(-1, limits->owner, limits->id, limits->protocol);
    if (!accountExists(limits->owner == BandwidthOwner::Group, limits->id)) {
        return -1;
    }
    const std::string key = keyOf(limits->owner, limits->id);
    Json::Value all = kLimits.get(key);
    Json::Value& stored = all[std::to_string(limits->protocol)];
    stored["state"] = limits->state;
    stored["upload"] = limits->uploadRate;
    stored["download"] = limits->downloadRate;
    stored["upload2"] = limits->uploadRate2;
    stored["download2"] = limits->downloadRate2;
    stored["plan"] = limits->schedulePlan;
    return kLimits.put(key, all) ? 0 : -1;
}
