#include <strings.h>

#include <algorithm>

#include <qorv/user.h>

#include <qorvconf-backup/import.h>
#include <qorvconf-backup/routine.h>

#include "confbkp_handle.h"
#include "util/account_rows.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

// The import reads accounts by name and by id, so a table in which one of them does not name exactly one row could
// hand the administrator's uid, or an existing account, to a row that no check looked at.
std::optional<std::vector<AccountRow>> readSoundUsers(_tag_qorv_confbkp* h) {
    auto users = readAccountRows(h, h->szUserTable, "uid");
    if (!users || (h->szGroupTable && !readAccountRows(h, h->szGroupTable, "gid"))) {
        return std::nullopt;
    }
    return users;
}

int refuse(RestoreStatus& status) {
    raiseEvent({EventLevel::Error, ConfbkpOPGet("user")->logId});
    status.errSet(RestoreStatus::kUnusableBackup, true);
    return -1;
}

}  // namespace

int ConfbkpUserCheck(_tag_qorv_confbkp* h, RestoreStatus& status) try {
    if (!checkArgument(h, "((void *)0) != pConfBkp")) {
        return -1;
    }
    if (!h->szUserTable) {
        return 0;
    }
    const auto users = readSoundUsers(h);
    if (!users) {
        return refuse(status);
    }
    const auto isForeignAdministrator = [](const AccountRow& user) {
        return user.id == kAdminUid && strcasecmp(user.name.c_str(), kAdminName) != 0;
    };
    if (const auto user = std::ranges::find_if(*users, isForeignAdministrator); user != users->end()) {
        LOG_ERROR("Invalid admin user[%d][%s]", kAdminUid, user->name.c_str());
        return refuse(status);
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

}  // namespace QORV::Backup
