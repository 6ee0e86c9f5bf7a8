#include <algorithm>

#include "service/app_privilege.h"
#include "util/outcome.h"
#include "util/sqlite.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {

bool AppPrivilegeV4Basic::domainLdapImport() {
    const auto rows = query(_handle, Sql("select * from '%q'", kUidTable));
    if (!rows) {
        return false;
    }
    if (!std::ranges::all_of(*rows, [](const Row& row) { return row["uid"] && row["app_name"]; })) {
        LOG_ERROR("DB get value failed!");
        return false;
    }
    if (!domainLdapRemove(true, true)) {
        return false;
    }
    Outcome outcome;
    for (const Row& row : *rows) {
        outcome.note(_importRow(row["uid"], row["app_name"]));
    }
    return outcome.succeeded();
}

// A row that names no account of this system is passed over.
bool AppPrivilegeV4Basic::_importRow(const char* uid, const char* apps) {
    const auto id = parseNumber<unsigned>(uid);
    if (!id) {
        LOG_ERROR("Fail to strtoul() with value=[%s]", uid);
        return true;
    }
    if (shouldSkipLocalUser(*id)) {
        return true;
    }
    const auto user = findRuleOwner(RULE_USER, *id);
    if (user.isUnknown()) {
        return false;
    }
    if (!user.isFound() || !user->isOf(AUTH_LOCAL | kDirectoryAccounts)) {
        LOG_ERROR("user uid[%u] does not exist, skip restore its application privilege", *id);
        return true;
    }
    StringList allowed;
    if (BRIKCStrSep(apps, ":", allowed.out()) < 0) {
        LOG_PLATFORM_ERROR("BRIKCStrSep() failed");
        return false;
    }
    if (!userPrivilegeAddByUid(*id, allowed.get())) {
        LOG_ERROR("userPrivilegeAddByUid() failed, uid=[%u]", *id);
        return false;
    }
    return true;
}

}  // namespace QORV::Backup
