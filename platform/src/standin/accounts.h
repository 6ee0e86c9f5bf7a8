// The back door to users and groups, for tests and for the image. It checks neither names nor capacity.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <qorv/group.h>
#include <qorv/user.h>

namespace standin {

/// A domain account is named "DOMAIN\name", an LDAP account "name@base".
struct User {
    std::string name;
    uid_t id = kAnyUid;
    AUTH_TYPE origin = AUTH_LOCAL;
    gid_t gid = kUsersGid;
    std::string description;
    std::string mail;
    std::string shell;
    std::string passwordHash;
    std::string lmHash = kNoSmbHash;
    std::string ntHash = kNoSmbHash;
    long expiryDay = kNeverExpires;
    bool mayChangePassword = true;
    bool passwordExpires = false;

    bool operator==(const User&) const = default;
};

struct Group {
    std::string name;
    gid_t id = kAnyGid;
    AUTH_TYPE origin = AUTH_LOCAL;
    std::string description;
    std::vector<std::string> members;  ///< Those that exist stay members under a new name.

    bool operator==(const Group&) const = default;
};

/// Adds the account, or replaces the one of its id. False when another account has its name.
bool putUser(const User& user);
bool putGroup(const Group& group);
/// False when there is no such account.
bool removeUser(const std::string& name);
bool removeGroup(const std::string& name);

std::optional<User> findUser(const std::string& name);
std::optional<Group> findGroup(const std::string& name);

/// Password and SMB hashes that look real and depend on nothing but the salt and the password. An empty password gives
/// an empty password hash.
void setPassword(User& user, const std::string& salt, const std::string& password);

/// A locked account's password hash begins with this mark, and no password opens it.
inline constexpr char kLockMark = '!';
bool isLocked(const User& user);
/// Whether the password opens the account. An account without a password hash opens with the empty password.
bool logsIn(const std::string& name, const std::string& password);

}  // namespace standin
