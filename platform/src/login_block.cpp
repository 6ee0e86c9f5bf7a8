#include <algorithm>
#include <cstdlib>
#include <span>

#include <qorv/keyfile.h>
#include <qorv/login_block.h>
#include <standin/call.h>
#include <standin/store.h>

using namespace standin;

struct SmartBlockHandle {
    const char* setting = "smartblock.values";
};

namespace {

constexpr std::pair<const char*, int QORVAutoBlockConf::*> kAutoBlockKeys[] = {
    {"autoblock_attempts", &QORVAutoBlockConf::attempts},
    {"autoblock_attempt_min", &QORVAutoBlockConf::attemptMin},
    {"autoblock_expriedday", &QORVAutoBlockConf::expiredDay},
};

constexpr unsigned kLargestSmartBlockValue = 9'999'999;

}  // namespace

int QORVAutoBlockConfGet(QORVAutoBlockConf* conf) {
    PLATFORM_CALL(-1);
    for (const auto& [key, field] : kAutoBlockKeys) {
        char value[16];
        if (BRIKCFileGetKeyValue(kSystemSettings, key, value, sizeof value, 0) < 0) {
            return -1;
        }
        conf->*field = std::atoi(value);
    }
    return 0;
}

int QORVAutoBlockConfSet(const QORVAutoBlockConf* conf) {
    PLATFORM_CALL(-1, conf->attempts, conf->attemptMin, conf->expiredDay);
    if (std::min({conf->attempts, conf->attemptMin, conf->expiredDay}) < 0) {
        return fail(kErrBadArgument);
    }
    for (const auto& [key, field] : kAutoBlockKeys) {
        if (BRIKCINFOSetKeyValue(key, std::to_string(conf->*field).c_str()) < 0) {
            return -1;
        }
    }
    return 0;
}

void SmartBlockInitialize(SmartBlockHandle** handle) {
    PLATFORM_CALL(void());
    *handle = new SmartBlockHandle;
}

void SmartBlockFinalize(SmartBlockHandle* handle) {
    delete handle;
}

int SmartBlockConfigGetAll(SmartBlockHandle* handle, unsigned* values) {
    PLATFORM_CALL(-1);
    if (!handle) {
        return fail(kErrBadArgument);
    }
    const Json::Value stored = kSettings.get(handle->setting);
    if (stored.size() != kSmartBlockValueCount) {
        return fail(kErrNotFound);
    }
    std::transform(stored.begin(), stored.end(), values, [](const Json::Value& value) { return value.asUInt(); });
    return 0;
}

int SmartBlockConfigSetAll(SmartBlockHandle* handle, const unsigned* values) {
    PLATFORM_CALL(-1);
    const std::span all(values, kSmartBlockValueCount);
    if (!handle || std::ranges::max(all) > kLargestSmartBlockValue) {
        return fail(kErrBadArgument);
    }
    Json::Value stored;
    for (const unsigned value : all) {
        stored.append(value);
    }
    return setSetting(handle->setting, stored);
}
