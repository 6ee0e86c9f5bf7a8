// The bandwidth limit of a whole service, as the FTP and rsync imports restore it. A failure is logged.
#pragma once

#include <optional>

#include <qorv/bandwidth_global.h>

#include "util/log.h"
#include "util/strings.h"

namespace confbkp {

inline std::optional<QORVBandwidthGlobalConf> readGlobalBandwidth(int service, Where where = Where()) {
    QORVBandwidthGlobalConf live{};
    if (QORVBandwidthGlobalConfGet(service, &live) < 0) {
        LOG_ERROR_AT(where, "QORVBandwidthGlobalConfGet fail");
        return std::nullopt;
    }
    return live;
}

/// A backup carries the switch and the plan; the rest of the live record stays.
[[nodiscard]] inline bool writeGlobalBandwidth(QORVBandwidthGlobalConf live, int isEnabled, const char* plan,
                                               Where where = Where()) {
    live.isEnabled = isEnabled;
    assignText(live.plan, plan);
    if (QORVBandwidthGlobalConfSet(&live) < 0) {
        LOG_ERROR_AT(where, "QORVBandwidthGlobalConfSet fail");
        return false;
    }
    return true;
}

}  // namespace confbkp
