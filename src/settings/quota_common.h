// What the sources of the routine "volume_quota" have in common.
#pragma once

#include <algorithm>
#include <climits>
#include <optional>

#include <qorv/group.h>
#include <qorv/system.h>
#include <qorv/user.h>

#include <qorvconf-backup/handle.h>

#include "util/features.h"
#include "util/quota_unit.h"
#include "util/share_ref.h"
#include "util/sqlite.h"
#include "util/stored_number.h"
#include "util/system.h"

namespace confbkp {

/// The older tables, which have a row for every local account on every place.
inline constexpr char kUserVolumeQuotaTable[] = "confbkp_user_quota_tb";
inline constexpr char kUserShareQuotaTable[] = "confbkp_user_share_quota_tb";
inline constexpr char kGroupVolumeQuotaTable[] = "confbkp_group_volume_quota_tb";
inline constexpr char kGroupShareQuotaTable[] = "confbkp_group_share_quota_tb";

/// Where accounts have quotas: a shared folder on a Btrfs volume, or a volume of any other type.
struct Place {
    QORVQuotaResource resource() const { return share ? QORVQuotaResource(share.get()) : &volume; }
    const char* name() const { return share ? share->name : volume.mountPath; }

    QORVVOLInfo volume;
    ShareRef share;  // NULL for the volume itself.
};

/// Users or groups.
struct QuotaKind {
    const char* word;  // Also the name of its routine, and a part of its tables' names.
    const char* idColumn;
    int (*restoredIds)(_tag_qorv_confbkp* h, unsigned** ids, int* count);
    int (*isLocalId)(unsigned id);
    int (*enumerateQuotas)(QORVQuotaResource resource, QORVQuotaMap& quotas);
    int (*setQuota)(QORVQuotaResource resource, unsigned id, unsigned long long quota);
    const char* setterName;
    int attemptsWhenBusy;
    int noSuchAccount;
    unsigned keepsItsQuotas;  // The account that the older layouts never set.
};

inline constexpr QuotaKind kUserQuotas{.word = "user",
                                       .idColumn = "uid",
                                       .restoredIds = ConfBkpUserIdArrayGet,
                                       .isLocalId = BRIKUserIsLocalUid,
                                       .enumerateQuotas = QORVQuotaUsrQuotaEnum,
                                       .setQuota = QORVQuotaUsrQuotaSet,
                                       .setterName = "QORVQuotaUsrQuotaSet",
                                       .attemptsWhenBusy = 1,
                                       .noSuchAccount = kErrNoSuchUser,
                                       .keepsItsQuotas = kAdminUid};
inline constexpr QuotaKind kGroupQuotas{.word = "group",
                                        .idColumn = "gid",
                                        .restoredIds = ConfBkpGroupIdArrayGet,
                                        .isLocalId = BRIKGroupIsLocalGid,
                                        .enumerateQuotas = QORVQuotaGrpQuotaEnum,
                                        .setQuota = QORVQuotaGrpQuotaSet,
                                        .setterName = "QORVQuotaGrpQuotaSet",
                                        .attemptsWhenBusy = 20,
                                        .noSuchAccount = kErrNoSuchGroup,
                                        .keepsItsQuotas = kAdministratorsGid};

/// A quota as it is lowered to fit a volume. A value above the largest signed one is above any volume's size, so it is
/// held there, to be lowered like any other.
inline long long quotaToFit(uint64_t quota) {
    return static_cast<long long>(std::min<uint64_t>(quota, LLONG_MAX));
}

/// A stored quota, in any form that a quota table holds, held as above.
inline std::optional<long long> storedQuota(const char* text, Where where = Where()) {
    const auto quota = storedUnsigned(text, "quota", where);
    return quota ? std::optional(quotaToFit(*quota)) : std::nullopt;
}

/// The mounted volumes; an empty list, with a log line, when there are none, and nothing when they cannot be listed.
inline std::optional<VolumeList> volumesForQuotas(const char* noneMessage, Where where = Where()) {
    auto volumes = mountedVolumes(where);
    if (volumes && !*volumes) {
        LOG_ERROR_AT(where, "%s", noneMessage);
    }
    return volumes;
}

inline Answer<> supportsQuotasOnVolumes(Where where = Where()) {
    return askPlatform(QORVSupportQUOTA, "QORVSupportQUOTA()", where);
}

inline Answer<> supportsQuotasOnShares() {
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

/// A place as the older tables name it: a volume by its number, a folder by its name.
struct OlderPlace {
    QORVQuotaResource resource;
    int volumeNumber;
    const char* shareName;  // NULL for a volume.
};

inline bool setOlderQuota(const QuotaKind& kind, const OlderPlace& place, unsigned id, long long quota,
                          Where where = Where()) {
    if (kind.setQuota(place.resource, id, quota) >= 0) {
        return true;
    }
    const bool ofUsers = &kind == &kUserQuotas;
    if (ofUsers && !place.shareName) {
        LOG_ERROR_AT(where, "QORVQuotaUsrQuotaSet() failed,uid=[%u],vol=[%d],quota=[%lld],[0x%04X %s:%d]", id,
                     place.volumeNumber, quota, PLATFORM_ERROR);
    } else if (ofUsers) {
        LOG_ERROR_AT(where, "QORVQuotaUsrQuotaSet() failed, share=[%s],user=[%u],quota=[%lld][0x%04X %s:%d]",
                     place.shareName, id, quota, PLATFORM_ERROR);
    } else if (!place.shareName) {
        LOG_ERROR_AT(where, "QORVQuotaGrpQuotaSet() failed, volume=[%d],gid=[%u],quota=[%lld][0x%04X %s:%d]",
                     place.volumeNumber, id, quota, PLATFORM_ERROR);
    } else {
        LOG_ERROR_AT(where, "QORVQuotaGrpQuotaSet() failed, share=[%s],gid=[%u],quota=[%lld][0x%04X %s:%d]",
                     place.shareName, id, quota, PLATFORM_ERROR);
    }
    return false;
}

}  // namespace confbkp

namespace QORV::Backup {

class Quota;

/// Sets one restored account's quota at one place from the row of the older tables that account names (a user by
/// its name in the backup, a group by its id).
bool importOlderQuota(Quota& from, const confbkp::QuotaKind& kind, unsigned id, const confbkp::Sql& account,
                      const char* table, const confbkp::OlderPlace& place, float sizeLimit);

}  // namespace QORV::Backup
