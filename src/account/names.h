// Which account gets which name in a restore.
#pragma once

#include "account/kind.h"

namespace confbkp {

/// Whether two names stand for one account.
bool isSameName(const char* left, const char* right);

/// The bodies of RenamedUserGet and RenameRestoredUsers, and of their twins.
[[nodiscard]] bool findRenames(const AccountKind& kind, const Accounts& accounts, BRIKSZHASH** localRenames,
                               BRIKSZHASH** restoredRenames, Where where = Where());
void applyRenames(const AccountKind& kind, const Accounts& accounts, const BRIKSZHASH* renames, bool withEvents);

/// Renames the accounts that must give way and notes that in the handle. The local accounts that must give way are
/// added to localRenames, when given, for the caller to rename.
[[nodiscard]] bool renameRestored(_tag_qorv_confbkp& h, const AccountKind& kind, const Accounts& accounts,
                                  BRIKSZHASH** localRenames, Where where = Where());

/// Gives the accounts that keep this system's name that name, and notes the change in renames when it is given.
[[nodiscard]] bool keepLocalNames(const AccountKind& kind, const Accounts& accounts, Renames* renames,
                                  Where where = Where());

/// Adds each local account whose name the restore would change, with the name that it would end with.
[[nodiscard]] bool listConflicts(const AccountKind& kind, const Accounts& accounts, BRIKSZHASH** out,
                                 Where where = Where());

/// Tells the administrator when a local account now goes by another name. oldName is NULL for a new account.
void announceRename(const AccountKind& kind, const char* oldName, const char* newName);

/// Leave what is being restored in the handle, for the imports that follow: the names, or the sorted names and the ids.
void rememberNames(_tag_qorv_confbkp& h, const AccountKind& kind, const Accounts& accounts, bool sorted);
void rememberAccounts(_tag_qorv_confbkp& h, const AccountKind& kind, const Accounts& accounts);

}  // namespace confbkp
