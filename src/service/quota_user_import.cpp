#include <qorv/user.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/quota.h>

#include "service/quota_common.h"
#include "util/sqlite.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {

UserQuota::UserQuota(_tag_qorv_confbkp* h) : Quota(h) {
    volumeTable = kUserVolumeQuotaTable;
    volumeIndexSql = "create index if not exists user_quota_index on confbkp_user_quota_tb(volume, user_name);";
    shareTable = kUserShareQuotaTable;
    shareIndexSql =
        "create index if not exists user_share_quota_index on confbkp_user_share_quota_tb(share_name, user_name);";

    for (const char* backupName : itemsOf(ConfBkpUserNameListGet(h))) {
        const char* name = ConfBkpRestoreUserRenameGet(h, backupName);
        uid_t uid = 0;
        if (QORVUserGetUGID(name, &uid, nullptr) < 0) {
            LOG_ERROR("QORVUserGetUGID() failed, user=[%s][%s][0x%04X %s:%d]", name, backupName, PLATFORM_ERROR);
        } else {
            _users.push_back({backupName, uid});
        }
    }
    count = static_cast<int>(_users.size());
}

bool UserQuota::oneVolumeQuotaImport(int index, QORVVOLInfo* volume, int volumeNumber, float sizeLimit) {
    const auto& [name, uid] = _users[index];
    if (uid == kAdminUid) {
        return true;
    }
    const Sql select("SELECT quota FROM '%q' where user_name='%q' and volume='%d';", volumeTable, name, volumeNumber);
    long long quota = 0;
    return quotaQuery(select.c_str(), sizeLimit, quota) && setUserVolumeQuota(*volume, volumeNumber, uid, quota);
}

bool UserQuota::oneShareQuotaImport(int index, _tag_QORVSHARE* share, const char* shareName, float sizeLimit) {
    const auto& [name, uid] = _users[index];
    if (uid == kAdminUid) {
        return true;
    }
    const Sql select("SELECT quota FROM '%q' where user_name='%q' and share_name='%q';", shareTable, name, shareName);
    long long quota = 0;
    if (!quotaQuery(select.c_str(), sizeLimit, quota)) {
        return false;
    }
    if (QORVQuotaUsrQuotaSet(share, uid, quota) < 0) {
        LOG_ERROR("QORVQuotaUsrQuotaSet() failed, share=[%s],user=[%u],quota=[%lld][0x%04X %s:%d]", shareName, uid,
                  quota, PLATFORM_ERROR);
        return false;
    }
    return true;
}

}  // namespace QORV::Backup
