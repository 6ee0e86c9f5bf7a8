// What this system can do, where the option tree and the import drivers must agree on it.
#pragma once

#include <qorv/system.h>
#include <qorv/systemd.h>

#include "util/system.h"

namespace confbkp {

inline bool supportsDomainAndLdap() {
    return BRIKCSupportGet("supportdomain") && BRIKCSupportGet("supportldap");
}

inline bool supportsSnapshots() {
    return BRIKCSupportGet("support_share_snapshot");
}

inline bool supportsReflinkCopy() {
    return BRIKCSupportGet("support_btrfs");
}

inline constexpr char kHybridShareUnit[] = "pkgctl-Mistpool";

/// Nothing, with a log line, when that cannot be told.
inline std::optional<bool> isHybridShareRunning(Where where = Where()) {
    return isUnitActive(kHybridShareUnit, where);
}

}  // namespace confbkp
