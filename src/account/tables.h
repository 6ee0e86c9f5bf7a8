// The account and delegation tables of a backup.
#pragma once

#include <functional>

#include "account/kind.h"
#include "util/account_rows.h"

namespace confbkp {

inline constexpr char kUserTable[] = "confbkp_user_tb";
inline constexpr char kGroupTable[] = "confbkp_group_tb";
inline constexpr char kMemberTable[] = "confbkp_group_member_list_tb";

/// Runs an insert. A failure is logged after those words, without the row's values.
[[nodiscard]] bool insertRow(_tag_qorv_confbkp* h, const Sql& insert, const char* failure, Where where = Where());

/// Call this before looking up one name after another: backups come without indexes.
void indexByName(_tag_qorv_confbkp* h, const char* table, const char* column = "name");

struct ListingLog {
    void (*failedPush)();
};

/// Appends every name of the handle's table, in row order; nothing when its rows do not each name one account.
[[nodiscard]] bool listNames(_tag_qorv_confbkp* h, const AccountKind& kind, BRIKSZLIST** names, const ListingLog& log,
                             Where where = Where());

using StoredAccount = AccountRow;

/// Every account of the handle's table, in row order; nothing when its rows do not each name one account.
std::optional<std::vector<StoredAccount>> readAccounts(_tag_qorv_confbkp* h, const AccountKind& kind,
                                                       Where where = Where());
/// These columns of the one row that has the name.
std::optional<Rows> readOnlyRow(_tag_qorv_confbkp* h, const AccountKind& kind, const char* columns, const char* name,
                                Where where = Where());
/// An id of that row. nullCell begins the log line for a cell that is NULL.
[[nodiscard]] bool parseId(const char* cell, const char* nullCell, const char* name, unsigned& id,
                           Where where = Where());

/// The name that an account of the backup bears here. One whose row gives no single id counts as not being here.
FoundAccount mapName(_tag_qorv_confbkp* h, const AccountKind& kind, const char* backupName, Where where = Where());
/// The body of a MapOne function.
int mapName(_tag_qorv_confbkp* h, const AccountKind& kind, const char* backupName, char** newName,
            Where where = Where());

[[nodiscard]] bool exportDelegations(_tag_qorv_confbkp* h, const AccountKind& kind, Where where = Where());
/// The body of an Export function: each local account of the kind, as `write` puts it in the backup, then the
/// delegations. The first failure ends it, logged in the caller's words.
[[nodiscard]] bool exportAccounts(_tag_qorv_confbkp* h, const AccountKind& kind,
                                  const std::function<bool(const char* name)>& write, const char* listFailure,
                                  const char* writeFailure, Where where = Where());
/// Gives each of the accounts the rights that it has in the backup, and no others.
[[nodiscard]] bool restoreDelegations(_tag_qorv_confbkp* h, const AccountKind& kind, const Accounts& accounts,
                                      Where where = Where());

}  // namespace confbkp
