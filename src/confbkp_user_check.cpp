#include <strings.h>

#include <qorv/user.h>

#include <qorvconf-backup/import.h>
#include <qorvconf-backup/routine.h>

#include "confbkp_handle.h"

using namespace confbkp;

namespace QORV::Backup {

int ConfbkpUserCheck(_tag_qorv_confbkp* h, RestoreStatus& status) try {
    if (!checkArgument(h, "((void *)0) != pConfBkp")) {
        return -1;
    }
    if (!h->szUserTable) {
        return 0;
    }
    const auto rows = query(h, Sql("select name from %s where uid='%d'", h->szUserTable, kAdminUid));
    if (!rows) {
        return -1;
    }
    const char* name = rows->empty() ? nullptr : rows->front().at(0);
    if (!name || strcasecmp(name, kAdminName) == 0) {
        return 0;
    }
    LOG_ERROR("Invalid admin user[%d][%s]", kAdminUid, name);
    raiseEvent({EventLevel::Error, ConfbkpOPGet("user")->logId});
    status.errSet(RestoreStatus::kUnusableBackup, true);
    return -1;
} catch (...) {
    return failOnException(-1);
}

}  // namespace QORV::Backup
