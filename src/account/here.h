// This system's accounts as a restore finds them once the accounts are restored.
//
// What comes after the account imports names the same accounts again and again: every member of every group, every
// right of every folder. So each account is asked of the platform once a run, and each name of the backup's account
// tables is read once, and the cost grows with the accounts, not with how often they are named. The account imports
// change accounts, so each of them forgets the kind that it writes, before and after.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "account/kind.h"

namespace confbkp {

enum class Origin { Local, Anywhere };

class AccountsHere {
public:
    /// The account of that id here. What failed is asked again next time.
    FoundAccount byId(const AccountKind& kind, Origin origin, unsigned id);
    /// The account of that name here, local or of a directory service. Its name is the one asked for.
    FoundAccount byName(const AccountKind& kind, const std::string& name);

    /// The name that an account of the backup bears here: that of the local account of its id in the backup, or its
    /// own when the backup does not know it. Absent when its rows give no single id (logged), or when no local
    /// account has that id. Could not tell, logged, when the backup or the platform cannot be read.
    FoundAccount map(_tag_qorv_confbkp* h, const AccountKind& kind, const char* backupName, Where where = Where());

    /// Whether the account of that name here is one of the system's own, to which a backup gives no membership and no
    /// right; that is logged, with what it would have had. Could not tell, logged, when it cannot be looked up.
    Answer<> isSystem(const AccountKind& kind, const std::string& name, const char* would, Where where = Where());

    /// An account import is about to change accounts of the kind, or has.
    void forget(const AccountKind& kind);

private:
    // The rows of one name in a backup's account table.
    struct StoredName {
        int rows = 0;
        const char* cell = nullptr;  ///< The first row's id, or NULL.
    };

    struct Known {
        std::map<unsigned, FoundAccount> byId[2];
        std::unordered_map<std::string, FoundAccount> byName;
        // The backup does not change, so its names are read once, whatever forget says.
        std::optional<Rows> storedRows;
        std::unordered_map<std::string_view, StoredName> stored;
    };

    Known& of(const AccountKind& kind);
    const StoredName* findStored(_tag_qorv_confbkp* h, const AccountKind& kind, const char* backupName, bool& failed,
                                 Where where);

    Known _users;
    Known _groups;
};

/// The run's, made when it is first asked for and dropped with the handle.
AccountsHere& accountsHere(_tag_qorv_confbkp& h);

/// Forgets the accounts of the kind when it is made and when it goes: an account import that writes that kind lives
/// within one.
class WritingAccounts {
public:
    WritingAccounts(_tag_qorv_confbkp& h, const AccountKind& kind) : _h(h), _kind(kind) { forget(); }
    ~WritingAccounts() { forget(); }
    WritingAccounts(const WritingAccounts&) = delete;
    WritingAccounts& operator=(const WritingAccounts&) = delete;

private:
    void forget() { accountsHere(_h).forget(_kind); }

    _tag_qorv_confbkp& _h;
    const AccountKind& _kind;
};

}  // namespace confbkp
