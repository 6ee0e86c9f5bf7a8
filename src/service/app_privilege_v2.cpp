#include "service/app_privilege.h"
#include "util/outcome.h"
#include "util/sqlite.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {

bool AppPrivilegeV2::localUserImport() {
    Outcome outcome;
    for (const char* name : itemsOf(ConfBkpUserNameListGet(_handle))) {
        if (!shouldSkipLocalUser(name)) {
            outcome.note(userImportByName(name, ConfBkpRestoreUserRenameGet(_handle, name)));
        }
    }
    return outcome.succeeded();
}

AppList AppPrivilegeV2::userQueryByName(const char* name) {
    return userQueryByTableByName(name, "user_app_privilege_tb", "username", "appname");
}

AppList AppPrivilegeV2::userQueryByTableByName(const char* name, const char* table, const char* nameColumn,
                                               const char* appColumn) {
    if (!checkArgument(name, "__null != szUserName") || !checkArgument(table, "__null != szTable") ||
        !checkArgument(nameColumn, "__null != szKeyName") || !checkArgument(appColumn, "NULL != szKeyApp")) {
        return nullptr;
    }
    // Without the index, every user costs a walk through the whole table.
    const Sql createIndex(" create index if not exists app_privilege_index on %s(%s);", table, nameColumn);
    if (const int result = SQLCmdExec(_handle, createIndex.c_str(), nullptr); result != 0) {
        LOG_ERROR(" create app privilege fail, err = %d", result);
    }
    const auto rows = query(_handle, Sql("SELECT * FROM '%q' where %q ='%q';", table, nameColumn, name));
    if (!rows) {
        return nullptr;
    }
    StringList apps;
    for (const Row& row : *rows) {
        const char* app = row[appColumn];
        if (!app) {
            LOG_ERROR("DB get value failed!");
            return nullptr;
        }
        if (std::string_view(app) == kDefaultApps) {
            return platformDefaultApps();
        }
        apps.push(app);
    }
    return AppList(apps.release());
}

bool AppPrivilegeV2::userImportByName(const char* backupName, const char* localName) {
    const AppList apps = userQueryByName(backupName);
    return apps && (userPrivilegeSetByName(localName, apps.get()) || BRIKCErrGet() == kErrNoSuchUser);
}

}  // namespace QORV::Backup
