// What this system can do, where the option tree and the import drivers must agree on it.
#pragma once

#include <qorv/system.h>
#include <qorv/systemd.h>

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

inline bool isHybridShareRunning() {
    return QORVSystemdActiveStatusGet(kHybridShareUnit) == 1;
}

}  // namespace confbkp
