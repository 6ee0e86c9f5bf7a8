// What this system can do, where the option tree and the import drivers must agree on it.
#pragma once

#include <map>
#include <string>

#include <qorv/system.h>
#include <qorv/systemd.h>

#include "util/system.h"

namespace confbkp {

/// Whether this system has what a support key names. Each key is asked once in a process and its answer kept, so
/// that one run never judges a service two ways, not even when a later lookup would fail.
inline bool isSupported(const char* key) {
    static std::map<std::string, bool, std::less<>> answers;
    const auto known = answers.find(key);
    return known != answers.end() ? known->second : answers.emplace(key, BRIKCSupportGet(key) != 0).first->second;
}

inline bool supportsDomainAndLdap() {
    return isSupported("supportdomain") && isSupported("supportldap");
}

inline bool supportsSnapshots() {
    return isSupported("support_share_snapshot");
}

inline bool supportsReflinkCopy() {
    return isSupported("support_btrfs");
}

inline constexpr char kHybridShareUnit[] = "pkgctl-Mistpool";

/// Nothing, with a log line, when that cannot be told.
inline std::optional<bool> isHybridShareRunning(Where where = Where()) {
    return isUnitActive(kHybridShareUnit, where);
}

}  // namespace confbkp
