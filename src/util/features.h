// What this system can do, where the option tree and the import drivers must agree on it.
#pragma once

#include <map>
#include <string>

#include <qorv/system.h>
#include <qorv/systemd.h>

#include "util/answer.h"
#include "util/system.h"

namespace confbkp {

/// Whether this system has what a support key names: yes, no, or could not tell, which is logged. A known answer is
/// kept for the process, so that one run never judges a service two ways; a failed lookup is asked again the next time.
inline Answer<> isSupported(const char* key, Where where = Where()) {
    static std::map<std::string, bool, std::less<>> answers;
    if (const auto known = answers.find(key); known != answers.end()) {
        return Answer<>::of(known->second);
    }
    const std::string call = std::string("BRIKCSupportGet(") + key + ")";
    const Answer<> answer = askPlatform([key] { return BRIKCSupportGet(key); }, call.c_str(), where);
    if (answer.isKnown()) {
        answers.emplace(key, answer.isFound());
    }
    return answer;
}

/// Both directory services, as one answer: no when either is missing, could not tell when neither says no.
inline Answer<> supportsDomainAndLdap(Where where = Where()) {
    const Answer<> domain = isSupported("supportdomain", where);
    if (domain.isAbsent()) {
        return domain;
    }
    const Answer<> ldap = isSupported("supportldap", where);
    return ldap.isAbsent() || domain.isFound() ? ldap : domain;
}

inline Answer<> supportsSnapshots(Where where = Where()) {
    return isSupported("support_share_snapshot", where);
}

inline Answer<> supportsReflinkCopy(Where where = Where()) {
    return isSupported("support_btrfs", where);
}

inline constexpr char kHybridShareUnit[] = "pkgctl-Mistpool";

/// Whether the hybrid cloud share's package runs; could not tell, with a log line, when its unit's state cannot be
/// read.
inline Answer<> isHybridShareRunning(Where where = Where()) {
    return isUnitActive(kHybridShareUnit, where);
}

}  // namespace confbkp
