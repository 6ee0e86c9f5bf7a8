// What this system can do, where the option tree and the import drivers must agree on it.
#pragma once

#include <qorv/system.h>
#include <qorv/systemd.h>

namespace confbkp {

inline bool supportsDomainAndLdap() {
    return BRIKCSupportGet("supportdomain") && BRIKCSupportGet("supportldap");
}

inline bool isHybridShareRunning() {
    return QORVSystemdActiveStatusGet("pkgctl-Mistpool") == 1;
}

}  // namespace confbkp
