#include <qorvconf-backup/service/group.h>

#include "account/tables.h"
#include "settings/settings_record.h"

using namespace confbkp;

namespace {

// A description that cannot be read fails the export: restoring the backup would clear it.
bool ConfbkpGroupDBInsert(_tag_qorv_confbkp* h, const char* name) {
    const auto [group, failed] = GroupLookup(QORVGroupGet, name);
    if (!group) {
        return !failed;  // It may have been deleted since it was listed.
    }
    CString description;
    size_t size = 0;
    if (QORVGroupDescGet(name, outPtr(description), &size) < 0) {
        if (BRIKCErrGet() == kErrNoSuchGroup) {
            return true;  // The same, a moment later.
        }
        LOG_PLATFORM_ERROR("QORVGroupGetDesc failed for [%s].", name);
        return false;
    }
    const Sql insert("insert into %s values('%q','%u','%q')", kGroupTable, group->name, group->gid,
                     orEmpty(description.get()));
    if (!insertRow(h, insert, "Cann't insert group table")) {
        return false;
    }
    for (char** member = group->members; member && *member; ++member) {
        if (!insertRow(h, Sql("insert into %s values('%q','%q')", kMemberTable, group->name, *member),
                       "Cann't insert group member list table")) {
            return false;
        }
    }
    return true;
}

}  // namespace

int QORVConfbkpGroupExport(_tag_qorv_confbkp* h) try {
    const auto write = [h](const char* name) { return ConfbkpGroupDBInsert(h, name); };
    if (!checkParameters(h)) {
        return -1;
    }
    return exportAccounts(h, kGroups, write, "BRIKGroupEnum Error!", "Failed to ConfbkpGroupDBInsert!") ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
