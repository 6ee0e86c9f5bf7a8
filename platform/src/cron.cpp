#include <algorithm>
#include <array>

#include <qorv/cron.h>
#include <standin/call.h>
#include <standin/cron.h>

using namespace standin;

namespace QORV::QORVCrond {

bool ConfigManager::Save(const Json::Value& job) const {
    PLATFORM_CALL_NAMED("ConfigManager::Save", false, _name);
    constexpr std::array kTexts{"name", "cmd", "user", "period", "crontab"};
    if (!job.isObject() || !std::ranges::all_of(kTexts, [&](const char* key) { return job[key].isString(); })) {
        return fail(kErrBadArgument, false);
    }
    return kCronJobs.put(_name, job);
}

bool ConfigManager::Remove() const {
    PLATFORM_CALL_NAMED("ConfigManager::Remove", false, _name);
    return kCronJobs.erase(_name) || !kCronJobs.has(_name) || fail(kErrIo, false);
}

}  // namespace QORV::QORVCrond
