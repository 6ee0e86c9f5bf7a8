// What the stores of users and of groups have in common.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qorv/user.h>

namespace standin {

inline constexpr int kAnyOrigin = AUTH_LOCAL | AUTH_DOMAIN | AUTH_LDAP;

struct Account {
    std::string name;
    unsigned id = 0;
    AUTH_TYPE origin = AUTH_LOCAL;
    std::vector<std::string> details;  ///< What only this kind of account has.
};

/// Accounts by name and by id. No lookup or change reads more than the account itself.
struct AccountStore {
    const char* kind;  ///< "user" or "group".
    int missingError;
    const char* capacityKey;
    size_t longestName;  ///< In characters.
    unsigned firstFreeId;
    /// The system's own accounts are neither listed nor counted, and no setter changes them.
    bool (*isHidden)(unsigned id);

    /// Nothing, with missingError set, unless an account of those origins has the name or id.
    std::optional<Account> find(const char* name, int origins = kAnyOrigin) const;
    std::optional<Account> find(unsigned id, int origins = kAnyOrigin) const;
    /// By rising id.
    std::vector<std::string> names(int origins) const;
    int count(int origins) const;
    /// How many more local accounts fit.
    int room() const;

    /// The local account that a setter is to store: oldName under its new name, or a new one without details. Nothing,
    /// with the platform error set, when the system refuses the change.
    std::optional<Account> admit(const char* oldName, const char* name, unsigned id) const;
    /// Adds the account, or replaces the one of its id; an id of -1 takes the next free one.
    bool put(Account account) const;
    bool erase(const char* name) const;
};

extern const AccountStore kUserStore;
extern const AccountStore kGroupStore;

}  // namespace standin
