// Quotas, in mebibytes; 0 is no limit. Unless said otherwise, a negative result is a failure. A place that keeps no
// quotas gives the error kErrNotSupported.
#pragma once

#include <sys/types.h>

#include <map>

#include <qorv/share.h>
#include <qorv/volume.h>

/// The mode of QORVUnitTrans that turns bytes into the unit of quotas.
inline constexpr int kBytesToQuotaUnit = 1;

/// Where the quotas of accounts are kept: on a shared folder if the volume is Btrfs, else on the volume.
struct QORVQuotaResource {
    QORVQuotaResource(const QORVVOLInfo* itsVolume) : volume(itsVolume) {}
    QORVQuotaResource(const _tag_QORVSHARE* itsShare) : share(itsShare) {}

    const QORVVOLInfo* volume = nullptr;
    const _tag_QORVSHARE* share = nullptr;
};

struct _tag_QORV_QUOTA_ {
    float limit;
    float used;
};

/// Limits by uid or gid.
using QORVQuotaMap = std::map<unsigned, unsigned long long>;

/// Non-zero when volumes can have quotas on this model.
int QORVSupportQUOTA();
float QORVUnitTrans(int mode, float size);

/// The limit of a shared folder as a whole.
int QORVQuotaShareQuotaGet(const _tag_QORVSHARE* share, float* quota);
int QORVQuotaShareQuotaSet(const _tag_QORVSHARE* share, long long quota);

int QORVQuotaUsrQuotaGet(QORVQuotaResource resource, uid_t uid, _tag_QORV_QUOTA_& quota, void* reserved);
int QORVQuotaGrpQuotaGet(QORVQuotaResource resource, gid_t gid, unsigned long long& quota);
/// The quota must be below the size of the volume. A group's setter may answer kErrBusy.
int QORVQuotaUsrQuotaSet(QORVQuotaResource resource, uid_t uid, unsigned long long quota);
int QORVQuotaGrpQuotaSet(QORVQuotaResource resource, gid_t gid, unsigned long long quota);
/// Adds every account that has a limit there.
int QORVQuotaUsrQuotaEnum(QORVQuotaResource resource, QORVQuotaMap& quotas);
int QORVQuotaGrpQuotaEnum(QORVQuotaResource resource, QORVQuotaMap& quotas);
