// Users and groups are backed up, checked and restored alike. An AccountKind says where they differ; the functions of
// this folder take one, and log in their caller's name.
#pragma once

#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <qorv/group.h>
#include <qorv/user.h>

#include <qorvconf-backup/service/group.h>

#include "confbkp_handle.h"
#include "util/answer.h"

namespace confbkp {

/// Asks the platform for one account. One that does not exist is no failure, and leaves the record NULL.
template <class Record, void (*release)(Record*), int missingError>
struct Lookup {
    template <class Key>
    Lookup(int (*get)(Key, Record**), std::type_identity_t<Key> key) {
        failed = get(key, outPtr(record)) < 0 && BRIKCErrGet() != missingError;
    }

    Owned<Record, release> record;
    bool failed;
};

using UserLookup = Lookup<QORVUSER, QORVUserFree, kErrNoSuchUser>;
using GroupLookup = Lookup<QORVGROUP, QORVGroupFree, kErrNoSuchGroup>;

/// An account of this system, whatever the kind.
struct LocalAccount {
    std::string name;
    unsigned id = 0;
};

/// What a lookup of one account found: the account, none, or could not tell.
using FoundAccount = Answer<LocalAccount>;

/// The id of an account in a backup that gives none: the account is restored by name.
inline constexpr unsigned kNoId = 0;

/// The name and id of a record that is being restored, whatever the kind. The name stays the record's.
struct Account {
    char*& name;
    unsigned id;
};

using Accounts = std::vector<Account>;

Accounts accountsOf(QORVUSER** records, int count);
Accounts accountsOf(ConfbkpGroupConf** records, int count);

enum class NameRule { RenameOnConflict, AlwaysRename, NeverRename };

struct AccountKind {
    const char* noun;
    const char* title;
    const char* idColumn;
    const char* delegationTable;
    const char* capacityKey;
    size_t nameBytes;
    /// The platform's limits.
    size_t nameCharacters;
    size_t longestDescription;

    uint32_t renamedEvent;
    uint32_t noFreeNameEvent;

    const char* _tag_qorv_confbkp::*table;
    std::optional<StringList> _tag_qorv_confbkp::*restoredNames;
    std::vector<unsigned> _tag_qorv_confbkp::*restoredIds;
    Renames _tag_qorv_confbkp::*renames;

    int (*enumerate)(BRIKSZLIST** names, int authTypes, const char* domain);
    int (*count)(int authTypes);
    int (*isReserved)(unsigned id);
    /// The system's own accounts, which a backup never writes. The reserved accounts that a restore does write (admin,
    /// the default groups) are not among them.
    bool (*isSystem)(unsigned id);
    /// The accounts that keep this system's name, whatever the backup calls them.
    std::span<const unsigned> keepsLocalName;
    FoundAccount (*findByName)(const char* name);
    FoundAccount (*findById)(unsigned id);
    /// The same among all accounts of this system, those of a directory service too.
    FoundAccount (*findAnywhereByName)(const char* name);
    FoundAccount (*findAnywhereById)(unsigned id);
    NameRule (*nameRule)(const Account& account);

    // Where log lines differ in more than the noun.
    const char* findByIdCall;
    const char* findByNameFailure;
    const char* idVariable;
    const char* nullId;
};

extern const AccountKind kUsers;
extern const AccountKind kGroups;

/// The kind's own findById, with a log line when the lookup fails.
FoundAccount findById(const AccountKind& kind, unsigned id, Where where = Where());
/// That log line.
void logFailedLookup(const AccountKind& kind, unsigned id, Where where = Where());

/// Whether the platform can store an account's name and description as a backup gives them. Logs the first that it
/// cannot, without its value.
[[nodiscard]] bool fitsPlatform(const AccountKind& kind, const char* name, const char* description,
                                Where where = Where());

/// For each of the accounts, whether it is one of the system's own, with a log line for each that is.
std::vector<bool> findSystemAccounts(const AccountKind& kind, const Accounts& accounts, Where where = Where());

/// Whether no two of the accounts have one name, nor, when they have ids, one id. Logs the first that repeats.
[[nodiscard]] bool isEachOnce(const AccountKind& kind, const Accounts& accounts, bool haveIds, Where where = Where());

inline bool checkHandle(const _tag_qorv_confbkp* h, Where where = Where()) {
    return checkArgument(h, "NULL != pConfBkp", where);
}

/// Zero-filled memory for a record or an array that the exported interface releases with free.
template <class T>
T* allocate(size_t count = 1) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T is a pointer for the arrays of records.
    void* memory = std::calloc(count == 0 ? 1 : count, sizeof(T));
    return memory ? static_cast<T*>(memory) : throw std::bad_alloc();
}

}  // namespace confbkp
