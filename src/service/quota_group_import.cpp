#include <qorv/group.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/quota.h>

#include "settings/quota_common.h"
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

    // The ids cannot be told from none, which would restore no quota and report success.
    if (ConfBkpGroupIdArrayGet(h, &_gids, &count) < 0) {
        count = -1;
    }
}

bool GroupQuota::oneVolumeQuotaImport(int index, QORVVOLInfo* volume, int volumeNumber, float sizeLimit) {
    const gid_t gid = _gids[index];
    return importOlderQuota(*this, kGroupQuotas, gid, Sql("gid='%u'", gid), volumeTable.c_str(),
                            {volume, volumeNumber, nullptr}, sizeLimit);
}

bool GroupQuota::oneShareQuotaImport(int index, _tag_QORVSHARE* share, const char* shareName, float sizeLimit) {
    const gid_t gid = _gids[index];
    return importOlderQuota(*this, kGroupQuotas, gid, Sql("gid='%u'", gid), shareTable.c_str(), {share, 0, shareName},
                            sizeLimit);
}

}  // namespace QORV::Backup
