#include <qorv/bandwidth_global.h>
#include <standin/record.h>

using namespace standin;

namespace {

constexpr Member kMembers[] = {
    RECORD_MEMBER(QORVBandwidthGlobalConf, isEnabled),
    RECORD_MEMBER(QORVBandwidthGlobalConf, uploadLimit),
    RECORD_MEMBER(QORVBandwidthGlobalConf, downloadLimit),
    RECORD_MEMBER(QORVBandwidthGlobalConf, plan),
};

// NULL for a service that has no such limit.
const char* settingOf(int service) {
    if (service == kGlobalBandwidthFtp) {
        return "ftp.bandwidth";
    }
    return service == kGlobalBandwidthRsync ? "rsync.bandwidth" : nullptr;
}

}  // namespace

int QORVBandwidthGlobalConfGet(int service, QORVBandwidthGlobalConf* conf) {
    PLATFORM_CALL(-1, service);
    *conf = {.service = service};
    const char* setting = settingOf(service);
    return setting ? getRecord(setting, kMembers, conf) : fail(kErrBadArgument);
}

int QORVBandwidthGlobalConfSet(const QORVBandwidthGlobalConf* conf) {
    PLATFORM_CALL(-1, conf->service);
    const char* setting = settingOf(conf->service);
    return setting ? setRecord(setting, kMembers, conf) : fail(kErrBadArgument);
}
