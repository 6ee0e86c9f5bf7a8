#include <qorv/login_block.h>

#include <qorvconf-backup/service/autoblock.h>

#include "service/optional_settings.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr SettingRow<QORVAutoBlockConf> kRows[] = {
    {"AutoBlock_attempts", &QORVAutoBlockConf::attempts},
    {"AutoBlock_attemptMin", &QORVAutoBlockConf::attemptMin},
    {"AutoBlock_expiredDay", &QORVAutoBlockConf::expiredDay},
};

ConfListResult ConfbkpAutoBlockQuery(_tag_qorv_confbkp* h, QORVAutoBlockConf& conf) {
    const ConfListResult found = queryOptionalSettings(h, "AutoBlock_", kRows, conf);
    if (found == kListError) {
        LOG_ERROR("ConfbkpAutoBlockQuery() failed");
    }
    return found;
}

}  // namespace

int QORVConfbkpAutoBlockExport(_tag_qorv_confbkp* h) try {
    if (!h) {
        LOG_ERROR("Bad Parameter");
        return -1;
    }
    QORVAutoBlockConf conf{};
    if (QORVAutoBlockConfGet(&conf) < 0) {
        LOG_ERROR("Failed to get autoblock configuration from /etc/qorvinfo.conf.");
        return -1;
    }
    SettingBatch batch;
    addSettings(batch, kRows, conf);
    return batch.write(h) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpAutoBlockImport(_tag_qorv_confbkp* h) try {
    QORVAutoBlockConf conf{};
    if (const ConfListResult found = ConfbkpAutoBlockQuery(h, conf); found != kListPresent) {
        return found == kListAbsent ? 0 : -1;
    }
    if (QORVAutoBlockConfSet(&conf) < 0) {
        LOG_ERROR("Failed to set autoblock config.");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

ConfListResult QORVConfbkpAutoBlockList(_tag_qorv_confbkp* h, ServiceNode& node) try {
    QORVAutoBlockConf conf{};
    if (const ConfListResult found = ConfbkpAutoBlockQuery(h, conf); found != kListPresent) {
        return found;
    }
    const bool isOn = conf.attempts != 0 || conf.attemptMin != 0;
    node.appendOnOff("autoblock:autoblock_enable", isOn);
    if (isOn) {
        node.appendLong("autoblock:autoblock_attempts", conf.attempts);
        node.appendLong("autoblock:autoblock_within_mins", conf.attemptMin);
        if (conf.expiredDay != 0) {
            node.appendLong("autoblock:autoblock_expired_day", conf.expiredDay);
        }
    }
    return kListPresent;
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
