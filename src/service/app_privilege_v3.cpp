#include <algorithm>

#include <qorvconf-backup/service/directory_service.h>

#include "service/app_privilege.h"
#include "util/outcome.h"
#include "util/sqlite.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr char kTable[] = "confbkp_app_privilege_tb";

// Appends the backup's domain or LDAP users who have applications of their own. Only a name tells their origin.
bool app_privilege_not_default_enum(_tag_qorv_confbkp* h, AUTH_TYPE origin, StringList& names) {
    const auto rows = query(h, Sql("select distinct user_name from '%q' where app_name != '%q' and user_name like '%q'",
                                   kTable, AppPrivilegeV2::kDefaultApps, origin == AUTH_DOMAIN ? "%\\%" : "%@%"));
    if (!rows) {
        return false;
    }
    int number = 0;
    for (const Row& row : *rows) {
        ++number;
        const char* name = row.at(0);
        if (!name) {
            LOG_ERROR("Failed to get user name in row = %d.", number);
            return false;
        }
        names.push(name);
    }
    return true;
}

}  // namespace

bool AppPrivilegeV3::localUserImport() {
    return !ConfBkpDBHasTable(_handle, kTable) || AppPrivilegeV2::localUserImport();
}

bool AppPrivilegeV3::domainLdapImport() {
    if (!ConfBkpDBHasTable(_handle, kTable)) {
        return true;
    }
    StringList names;
    if ((ConfBkpIsRstDomain(_handle) && !app_privilege_not_default_enum(_handle, AUTH_DOMAIN, names)) ||
        (ConfBkpIsRstLdap(_handle) && !app_privilege_not_default_enum(_handle, AUTH_LDAP, names))) {
        LOG_ERROR("Failed to app_privilege_not_default_enum!");
        return false;
    }
    const auto isReadable = [this](const char* name) { return userQueryByName(name) != nullptr; };
    if (!std::ranges::all_of(names, isReadable) || !domainLdapRemove(true, true)) {
        return false;
    }
    Outcome outcome;
    for (const char* name : names) {
        outcome.note(userImportByName(name));
    }
    return outcome.succeeded();
}

AppList AppPrivilegeV3::userQueryByName(const char* name) {
    return userQueryByTableByName(name, kTable, "user_name", "app_name");
}

}  // namespace QORV::Backup
