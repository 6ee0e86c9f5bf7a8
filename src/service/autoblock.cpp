#include <qorv/login_block.h>

#include <qorvconf-backup/service/autoblock.h>

#include "settings/optional_settings.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr SettingRow<QORVAutoBlockConf> kRows[] = {
    {"AutoBlock_attempts", &QORVAutoBlockConf::attempts},
    {"AutoBlock_attemptMin", &QORVAutoBlockConf::attemptMin},
    {"AutoBlock_expiredDay", &QORVAutoBlockConf::expiredDay},
};

ConfListResult ConfbkpAutoBlockQuery(_tag_qorv_confbkp* h, QORVAutoBlockConf& conf) {
    return queryOptionalSettings(h, "AutoBlock_", kRows, conf, "ConfbkpAutoBlockQuery() failed");
}

bool readFromSystem(QORVAutoBlockConf& conf) {
    return QORVAutoBlockConfGet(&conf) >= 0;
}

bool applyToSystem(const QORVAutoBlockConf& conf) {
    return QORVAutoBlockConfSet(&conf) >= 0;
}

constexpr ExportFailures kExportFailures{
    .parameter = "Bad Parameter",
    .read = "Failed to get autoblock configuration from /etc/qorvinfo.conf.",
};

}  // namespace

int QORVConfbkpAutoBlockExport(_tag_qorv_confbkp* h) {
    return exportRecord<QORVAutoBlockConf>(h, readFromSystem, quietTableWriter(kRows), kExportFailures);
}

int QORVConfbkpAutoBlockImport(_tag_qorv_confbkp* h) {
    return importOptionalRecord(h, ConfbkpAutoBlockQuery, applyToSystem, "Failed to set autoblock config.");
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
