// What the sources of the routine "volume_quota" have in common.
#pragma once

#include <optional>

#include <qorv/system.h>

#include "util/features.h"
#include "util/share_ref.h"
#include "volume/quota_unit.h"

namespace confbkp {

/// The older tables, which have a row for every local account on every place.
inline constexpr char kUserVolumeQuotaTable[] = "confbkp_user_quota_tb";
inline constexpr char kUserShareQuotaTable[] = "confbkp_user_share_quota_tb";
inline constexpr char kGroupVolumeQuotaTable[] = "confbkp_group_volume_quota_tb";
inline constexpr char kGroupShareQuotaTable[] = "confbkp_group_share_quota_tb";

inline bool supportsQuotasOnVolumes() {
    return QORVSupportQUOTA();
}

inline bool supportsQuotasOnShares() {
    return isSupported("support_share_user_quota");
}

inline bool takesRestoredQuotas(const QORVVOLInfo& volume) {
    return volume.location == kLocationInternal && volume.isWritable;
}

/// As lookUpShare, and logs that a folder which this system lacks is passed over.
inline std::optional<ShareRef> shareForQuotas(const char* name, Where where = Where()) {
    auto share = lookUpShare(name, where);
    if (share && !*share) {
        LOG_ERROR_AT(where, "share[%s] does not exist, skip restore its user quota", name);
    }
    return share;
}

inline bool setUserVolumeQuota(const QORVVOLInfo& volume, int number, uid_t uid, long long quota,
                               Where where = Where()) {
    if (QORVQuotaUsrQuotaSet(&volume, uid, quota) < 0) {
        LOG_ERROR_AT(where, "QORVQuotaUsrQuotaSet() failed,uid=[%u],vol=[%d],quota=[%lld],[0x%04X %s:%d]", uid, number,
                     quota, PLATFORM_ERROR);
        return false;
    }
    return true;
}

}  // namespace confbkp
