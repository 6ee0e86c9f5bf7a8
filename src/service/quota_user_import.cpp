#include <qorv/user.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/quota.h>

#include "settings/quota_common.h"
#include "util/sqlite.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

// A restored user whose uid could not be looked up keeps its place, so that every place where its quota would be set
// fails the import. One that is not here was not restored, and is left out.
constexpr uid_t kUidUnknown = static_cast<uid_t>(-1);

}  // namespace

UserQuota::UserQuota(_tag_qorv_confbkp* h) : Quota(h) {
    volumeTable = kUserVolumeQuotaTable;
    volumeIndexSql = "create index if not exists user_quota_index on confbkp_user_quota_tb(volume, user_name);";
    shareTable = kUserShareQuotaTable;
    shareIndexSql =
        "create index if not exists user_share_quota_index on confbkp_user_share_quota_tb(share_name, user_name);";

    for (const char* backupName : itemsOf(ConfBkpUserNameListGet(h))) {
        const char* name = ConfBkpRestoreUserRenameGet(h, backupName);
        uid_t uid = 0;
        if (QORVUserGetUGID(name, &uid, nullptr) >= 0) {
            _users.push_back({backupName, uid});
            continue;
        }
        const bool isHere = BRIKCErrGet() != kErrNoSuchUser;
        LOG_ERROR("QORVUserGetUGID() failed, user=[%s][%s][0x%04X %s:%d]", name, backupName, PLATFORM_ERROR);
        if (isHere) {
            _users.push_back({backupName, kUidUnknown});
        }
    }
    count = static_cast<int>(_users.size());
}

bool UserQuota::oneVolumeQuotaImport(int index, QORVVOLInfo* volume, int volumeNumber, float sizeLimit) {
    const auto& [name, uid] = _users[index];
    return uid != kUidUnknown && importOlderQuota(*this, kUserQuotas, uid, Sql("user_name='%q'", name),
                                                  volumeTable.c_str(), {volume, volumeNumber, nullptr}, sizeLimit);
}

bool UserQuota::oneShareQuotaImport(int index, _tag_QORVSHARE* share, const char* shareName, float sizeLimit) {
    const auto& [name, uid] = _users[index];
    return uid != kUidUnknown && importOlderQuota(*this, kUserQuotas, uid, Sql("user_name='%q'", name),
                                                  shareTable.c_str(), {share, 0, shareName}, sizeLimit);
}

}  // namespace QORV::Backup
