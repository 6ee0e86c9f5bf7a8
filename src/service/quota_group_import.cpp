#include <qorv/group.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/quota.h>

#include "service/quota_common.h"
#include "util/sqlite.h"

using namespace confbkp;

namespace QORV::Backup {

GroupQuota::GroupQuota(_tag_qorv_confbkp* h) : Quota(h) {
    volumeTable = kGroupVolumeQuotaTable;
    volumeIndexSql =
        "create index if not exists group_quota_volume_index on confbkp_group_volume_quota_tb(volume, gid);";
    shareTable = kGroupShareQuotaTable;
    shareIndexSql =
        "create index if not exists group_share_quota_index on confbkp_group_share_quota_tb(share_name, gid);";

    if (ConfBkpGroupIdArrayGet(h, &_gids, &count) < 0) {
        count = 0;
    }
}

bool GroupQuota::oneVolumeQuotaImport(int index, QORVVOLInfo* volume, int volumeNumber, float sizeLimit) {
    const gid_t gid = _gids[index];
    if (gid == kAdministratorsGid) {
        return true;
    }
    const Sql select("SELECT quota FROM '%q' where gid='%u' and volume='%d';", volumeTable, gid, volumeNumber);
    long long quota = 0;
    if (!quotaQuery(select.c_str(), sizeLimit, quota)) {
        return false;
    }
    if (QORVQuotaGrpQuotaSet(volume, gid, quota) < 0) {
        LOG_ERROR("QORVQuotaGrpQuotaSet() failed, volume=[%d],gid=[%u],quota=[%lld][0x%04X %s:%d]", volumeNumber, gid,
                  quota, PLATFORM_ERROR);
        return false;
    }
    return true;
}

bool GroupQuota::oneShareQuotaImport(int index, _tag_QORVSHARE* share, const char* shareName, float sizeLimit) {
    const gid_t gid = _gids[index];
    if (gid == kAdministratorsGid) {
        return true;
    }
    const Sql select("SELECT quota FROM '%q' where gid='%u' and share_name='%q';", shareTable, gid, shareName);
    long long quota = 0;
    if (!quotaQuery(select.c_str(), sizeLimit, quota)) {
        return false;
    }
    if (QORVQuotaGrpQuotaSet(share, gid, quota) < 0) {
        LOG_ERROR("QORVQuotaGrpQuotaSet() failed, share=[%s],gid=[%u],quota=[%lld][0x%04X %s:%d]", shareName, gid,
                  quota, PLATFORM_ERROR);
        return false;
    }
    return true;
}

}  // namespace QORV::Backup
