#include "util/root_rights.h"

#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Changes of rights belong in the authentication log, which util/log.h does not write to.
#define LOG_RIGHTS(priority, format, ...) \
    syslog(LOG_AUTH | (priority), "%s:%d " format, "util/root_rights", __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace confbkp {
namespace {

// The effective user or the effective group of the process.
struct EffectiveId {
    bool become(id_t id) const {
        constexpr id_t kUnchanged = -1;
        if (get() == id) {
            return true;
        }
        if (set(kUnchanged, id, kUnchanged) != 0) {
            LOG_RIGHTS(LOG_ERR, "ERROR: set%s(%d, %d, %d) [%s]", name, -1, static_cast<int>(id), -1,
                       std::strerror(errno));
            return false;
        }
        LOG_RIGHTS(LOG_DEBUG, "WARNING: set%s(%d, %d, %d)", name, -1, static_cast<int>(id), -1);
        return true;
    }

    const char* name;
    id_t (*get)();
    int (*set)(id_t real, id_t effective, id_t saved);
};

constexpr EffectiveId kUser{"resuid", geteuid, setresuid};
constexpr EffectiveId kGroup{"resgid", getegid, setresgid};
constexpr id_t kRoot = 0;

}  // namespace

Rights becomeRoot() {
    const Rights before{kUser.get(), kGroup.get()};
    if (!kGroup.become(kRoot) || !kUser.become(kRoot)) {
        LOG_RIGHTS(LOG_ERR, "ERROR: ENTERCriticalSection");
    }
    return before;
}

// The group goes back first, while the user still has the right to change it. The user goes back in any case.
bool returnTo(Rights rights) {
    const bool isGroupBack = (kUser.get() == rights.user || kUser.become(kRoot)) && kGroup.become(rights.group);
    if (!kUser.become(rights.user) || !isGroupBack) {
        LOG_RIGHTS(LOG_ERR, "ERROR: LEAVECriticalSection");
        return false;
    }
    return true;
}

}  // namespace confbkp
