#include "account/tables.h"

#include <algorithm>
#include <string_view>

#include "account/here.h"
#include "util/strings.h"

namespace confbkp {
namespace {

bool writeDelegations(_tag_qorv_confbkp* h, const AccountKind& kind, Where where) {
    StringHash rights(where);
    if (QORVActionPrivGet(kind.noun, rights.out()) < 0) {
        LOG_ERROR_AT(where, "Failed to get action priv");
        return false;
    }
    StringList ids(where);
    if (BRIKCSzHashEnumKey(rights.get(), ids.out()) < 0) {
        LOG_ERROR_AT(where, "Failed to get all key from hash");
        return false;
    }
    const std::string failure = std::string("Cannot insert ") + kind.noun + " delegation table";
    for (const char* id : ids) {
        const char* priv = rights.find(id);
        if (priv && !insertRow(h, Sql("insert into %s values('%q','%q')", kind.delegationTable, id, priv),
                               failure.c_str(), where)) {
            return false;
        }
    }
    return true;
}

// The privileges of a stored right that this system delegates, in their order. The others are left out, logged.
std::string knownPrivileges(const AccountKind& kind, const char* id, const char* stored, Where where) {
    std::vector<std::string> known;
    for (std::string& privilege : split(stored, ',')) {
        if (privilege.empty()) {
            continue;
        }
        // A privilege is passed on to the platform by name, so a backup gives none that the platform does not delegate.
        if (std::ranges::find(kDelegablePrivileges, privilege) != std::end(kDelegablePrivileges)) {
            known.push_back(std::move(privilege));
        } else {
            LOG_ERROR_AT(where,
                         "A right of the %s of %s [%s] is no privilege that this system delegates; it is left out",
                         kind.noun, kind.idColumn, id);
        }
    }
    return join(known, ",");
}

bool applyDelegations(_tag_qorv_confbkp* h, const AccountKind& kind, const Accounts& accounts, Where where) {
    const auto rows = query(h, Sql("SELECT * FROM '%q'", kind.delegationTable), where);
    if (!rows) {
        return false;
    }
    std::map<std::string, std::string> stored;
    for (const Row& row : *rows) {
        const char* id = row["id"];
        const char* priv = row["priv"];
        if (!id || !priv) {
            LOG_ERROR_AT(where, "Got a bad key %s & value %s", id ? id : "(null)", priv ? priv : "(null)");
            return false;
        }
        stored[id] = *priv ? knownPrivileges(kind, id, priv, where) : "";
    }
    StringHash rights(where);
    for (const Account& account : accounts) {
        const std::string id = std::to_string(account.id);
        rights.set(id, stored[id], where);
    }
    if (QORVActionPrivSet(kind.noun, rights.get()) < 0) {
        LOG_ERROR_AT(where, "Failed to set action priv");
        return false;
    }
    return true;
}

const char* tableOf(const _tag_qorv_confbkp* h, const AccountKind& kind) {
    return orEmpty(h ? h->*kind.table : nullptr);
}

}  // namespace

bool insertRow(_tag_qorv_confbkp* h, const Sql& insert, const char* failure, Where where) {
    std::string reason;
    if (tryExecute(h, insert, reason)) {
        return true;
    }
    LOG_ERROR_AT(where, "%s: %s %s", failure, withoutSecrets(insert.c_str()).c_str(), reason.c_str());
    return false;
}

void indexByName(_tag_qorv_confbkp* h, const char* table, const char* column) {
    // With the condition, sqlite cannot use the index to list the table, which thus keeps its row order. A failure
    // only costs time.
    const Sql index("create index if not exists %s_name_index on %s(%s) where %s is not null", table, table, column,
                    column);
    SQLCmdExec(h, index.c_str(), nullptr);
}

bool listNames(_tag_qorv_confbkp* h, const AccountKind& kind, BRIKSZLIST** names, const ListingLog& log, Where where) {
    const auto accounts = readAccounts(h, kind, where);
    if (!accounts) {
        return false;
    }
    for (const StoredAccount& account : *accounts) {
        if (BRIKCSzListPush(names, account.name.c_str()) < 0) {
            log.failedPush();
            return false;
        }
    }
    return true;
}

std::optional<std::vector<StoredAccount>> readAccounts(_tag_qorv_confbkp* h, const AccountKind& kind, Where where) {
    return readAccountRows(h, tableOf(h, kind), kind.idColumn, where);
}

std::optional<Rows> readOnlyRow(_tag_qorv_confbkp* h, const AccountKind& kind, const char* columns, const char* name,
                                Where where) {
    const Sql select("select %s from %s where name = '%q'", columns, tableOf(h, kind), name);
    auto rows = query(h, select, where);
    if (rows && rows->size() != 1) {
        LOG_ERROR_AT(where, "User db error, cmd=[%s], resultSet.row=[%zu]", select.c_str(), rows->size());
        return std::nullopt;
    }
    return rows;
}

bool parseId(const char* cell, const char* nullCell, const char* name, unsigned& id, Where where) {
    const auto parsed = parseAccountId(cell);
    if (parsed) {
        id = *parsed;
    } else if (cell) {
        LOG_ERROR_AT(where, "Fail to strtoul() with szId=[%s]", cell);
    } else {
        LOG_ERROR_AT(where, "%s of [%s]", nullCell, name);
    }
    return parsed.has_value();
}

FoundAccount mapName(_tag_qorv_confbkp* h, const AccountKind& kind, const char* backupName, Where where) {
    if (!checkHandle(h, where)) {
        return FoundAccount::unknown();
    }
    return accountsHere(*h).map(h, kind, backupName, where);
}

int mapName(_tag_qorv_confbkp* h, const AccountKind& kind, const char* backupName, char** newName, Where where) {
    if (!checkArgument(backupName, "NULL != szBackupName", where) ||
        !checkArgument(newName, "NULL != pszNewName", where)) {
        return -1;
    }
    const FoundAccount mapped = mapName(h, kind, backupName, where);
    if (!mapped.isFound()) {
        return -1;
    }
    *newName = nullptr;
    assignText(*newName, mapped->name);
    return 0;
}

bool exportDelegations(_tag_qorv_confbkp* h, const AccountKind& kind, Where where) {
    if (!writeDelegations(h, kind, where)) {
        LOG_ERROR_AT(where, "Failed to backup %s delegation settings.", kind.noun);
        return false;
    }
    return true;
}

bool exportAccounts(_tag_qorv_confbkp* h, const AccountKind& kind, const std::function<bool(const char* name)>& write,
                    const char* listFailure, const char* writeFailure, Where where) {
    StringList names;
    if (kind.enumerate(names.out(), AUTH_LOCAL, nullptr) < 0) {
        LOG_ERROR_AT(where, "%s", listFailure);
        return false;
    }
    for (const char* name : names) {
        if (!write(name)) {
            LOG_ERROR_AT(where, "%s", writeFailure);
            return false;
        }
    }
    return exportDelegations(h, kind, where);
}

bool restoreDelegations(_tag_qorv_confbkp* h, const AccountKind& kind, const Accounts& accounts, Where where) {
    if (!ConfBkpDBHasTable(h, kind.delegationTable)) {
        LOG_ERROR_AT(where, "The %s delegation table [%s] does not exist.", kind.noun, kind.delegationTable);
        return true;
    }
    if (!applyDelegations(h, kind, accounts, where)) {
        LOG_ERROR_AT(where, "Failed to restore %s delegation settings.", kind.noun);
        return false;
    }
    return true;
}

}  // namespace confbkp
