#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include <qorv/user.h>
#include <standin/account_store.h>
#include <standin/accounts.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/hash.h>
#include <standin/store.h>

using namespace standin;

struct BRIKUSERSHADOW {
    std::optional<std::string> password;
    bool locks = false;
    long expiryDay = kKeepExpiryDay;
    int changePassword = kKeepChangePassword;
    std::optional<bool> passwordExpires;
};

struct BRIKCMRESULT {
    std::vector<std::string> refused;
};

const AccountStore standin::kUserStore{.kind = "user",
                                       .missingError = kErrNoSuchUser,
                                       .capacityKey = "maxaccounts",
                                       .longestName = kLongestUserName,
                                       .firstFreeId = kGuestUid + 1,
                                       .isHidden = [](unsigned uid) { return uid < kAdminUid; }};

namespace {

constexpr Table kDelegations{"accounts/delegations"};

// Where an account's details hold what.
enum Detail { kGid, kDescription, kMail, kShell, kHash, kLmHash, kNtHash, kExpiryDay, kMayChange, kExpires };

Account toAccount(const User& user) {
    return {
        user.name,
        user.id,
        user.origin,
        {std::to_string(user.gid), user.description, user.mail, user.shell, user.passwordHash, user.lmHash, user.ntHash,
         std::to_string(user.expiryDay), user.mayChangePassword ? "1" : "0", user.passwordExpires ? "1" : "0"}};
}

User toUser(const Account& account) {
    const std::vector<std::string>& details = account.details;
    if (details.empty()) {
        return {account.name, account.id};
    }
    return {.name = account.name,
            .id = account.id,
            .origin = account.origin,
            .gid = static_cast<gid_t>(std::stoul(details[kGid])),
            .description = details[kDescription],
            .mail = details[kMail],
            .shell = details[kShell],
            .passwordHash = details[kHash],
            .lmHash = details[kLmHash],
            .ntHash = details[kNtHash],
            .expiryDay = std::stol(details[kExpiryDay]),
            .mayChangePassword = details[kMayChange] == "1",
            .passwordExpires = details[kExpires] == "1"};
}

int handOut(const AccountRef& user, QORVUSER** record) {
    if (!user) {
        return -1;
    }
    *record = new QORVUSER{.name = copyOf(user->name),
                           .uid = user->id,
                           .gid = static_cast<gid_t>(std::stoul(user->details[kGid])),
                           .description = copyOf(user->details[kDescription]),
                           .homePath = copyOf("/var/services/homes/" + user->name),
                           .shell = copyOf(user->details[kShell]),
                           .mail = copyOf(user->details[kMail]),
                           .authType = user->origin};
    return 0;
}

// The body of a getter of a local user's setting.
template <class Read>
int readLocal(const char* name, Read read) {
    const AccountRef user = kUserStore.find(name, AUTH_LOCAL);
    if (!user) {
        return -1;
    }
    return read(user->details) ? 0 : fail(kErrBadArgument);
}

int getNumber(const char* name, Detail detail, long* number) {
    return readLocal(name, [&](const auto& details) {
        *number = std::stol(details[detail]);
        return true;
    });
}

void apply(const BRIKUSERSHADOW& shadow, User& user) {
    if (shadow.password) {
        setPassword(user, std::to_string(user.id), *shadow.password);
    }
    if (shadow.locks && !isLocked(user)) {
        user.passwordHash.insert(0, 1, kLockMark);
    }
    if (shadow.expiryDay != kKeepExpiryDay) {
        user.expiryDay = shadow.expiryDay;
    }
    if (shadow.changePassword != kKeepChangePassword) {
        user.mayChangePassword = shadow.changePassword == kMayChangePassword;
    }
    user.passwordExpires = shadow.passwordExpires.value_or(user.passwordExpires);
}

bool fits(const char* text, size_t longest) {
    return !text || std::strlen(text) <= longest;
}

bool setUser(const char* oldName, const QORVUSER& record, const BRIKUSERSHADOW& shadow) {
    if (!fits(record.description, kLongestUserDescription) || !fits(record.mail, kLongestUserMail)) {
        return fail(kErrBadArgument, false);
    }
    const auto account = kUserStore.admit(oldName, record.name, record.uid);
    if (!account) {
        return false;
    }
    const auto textOf = [](const char* text) { return text ? text : ""; };
    User user = toUser(*account);
    user.gid = record.gid;
    user.description = textOf(record.description);
    user.mail = textOf(record.mail);
    user.shell = textOf(record.shell);
    apply(shadow, user);
    return putUser(user);
}

// A hash that would leave or end its field of an account file is refused.
bool isHash(const char* text, size_t bufferSize) {
    return text && std::strlen(text) < bufferSize &&
           std::none_of(text, text + std::strlen(text), [](unsigned char c) { return c == ':' || std::iscntrl(c); });
}

bool isAccountKind(std::string_view kind) {
    return kind == kUserStore.kind || kind == kGroupStore.kind;
}

}  // namespace

namespace standin {

bool putUser(const User& user) {
    return kUserStore.put(toAccount(user));
}

bool removeUser(const std::string& name) {
    return kUserStore.erase(name.c_str());
}

std::optional<User> findUser(const std::string& name) {
    const AccountRef account = kUserStore.find(name.c_str());
    return account ? std::optional(toUser(*account)) : std::nullopt;
}

void setPassword(User& user, const std::string& salt, const std::string& password) {
    const std::string salted = salt + '$' + password;
    const auto* bytes = reinterpret_cast<const unsigned char*>(salted.data());
    std::array<unsigned char, crypto_hash_sha512_BYTES> digest;
    std::array<char, kPasswordHashSize> text;

    crypto_hash_sha512(digest.data(), bytes, salted.size());
    sodium_bin2base64(text.data(), text.size(), digest.data(), digest.size(),
                      sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    user.passwordHash = password.empty() ? "" : "$6$" + salt + '$' + text.data();

    crypto_hash_sha256(digest.data(), bytes, salted.size());
    user.ntHash = sodium_bin2hex(text.data(), text.size(), digest.data(), kSmbHashSize / 2);
    std::ranges::transform(user.ntHash, user.ntHash.begin(), toupper);
    user.lmHash = kNoSmbHash;
}

bool isLocked(const User& user) {
    return user.passwordHash.starts_with(kLockMark);
}

bool logsIn(const std::string& name, const std::string& password) {
    const auto user = findUser(name);
    if (!user || isLocked(*user)) {
        return false;
    }
    if (user->passwordHash.empty()) {
        return password.empty();
    }
    // The salt stands between the second and the third "$".
    const size_t begin = user->passwordHash.find('$', 1) + 1;
    const size_t end = user->passwordHash.find('$', begin);
    if (begin == 0 || end == std::string::npos || password.empty()) {
        return false;
    }
    User probe;
    setPassword(probe, user->passwordHash.substr(begin, end - begin), password);
    return probe.passwordHash == user->passwordHash;
}

}  // namespace standin

int QORVUserGet(const char* name, QORVUSER** user) {
    PLATFORM_CALL(-1, name);
    return handOut(kUserStore.find(name), user);
}

int QORVUserGetByUID(uid_t uid, QORVUSER** user) {
    PLATFORM_CALL(-1, uid);
    return handOut(kUserStore.find(uid), user);
}

int QORVUserGetLocal(const char* name, QORVUSER** user) {
    PLATFORM_CALL(-1, name);
    return handOut(kUserStore.find(name, AUTH_LOCAL), user);
}

int QORVUserGetLocalByUID(uid_t uid, QORVUSER** user) {
    PLATFORM_CALL(-1, uid);
    return handOut(kUserStore.find(uid, AUTH_LOCAL), user);
}

void QORVUserFree(QORVUSER* user) {
    if (user) {
        for (char* text : {user->name, user->description, user->homePath, user->shell, user->mail}) {
            free(text);
        }
        delete user;
    }
}

int QORVUserGetUGID(const char* name, uid_t* uid, gid_t* gid) {
    PLATFORM_CALL(-1, name);
    const AccountRef user = kUserStore.find(name);
    if (user && uid) {
        *uid = user->id;
    }
    if (user && gid) {
        *gid = std::stoul(user->details[kGid]);
    }
    return user ? 0 : -1;
}

int BRIKUserIsLocalUid(uid_t uid) {
    return kUserStore.find(uid, AUTH_LOCAL) != nullptr;
}

int QORVUserIsReservedLocalUid(uid_t uid) {
    return uid <= kGuestUid || uid == kCentralManagementUid;
}

int BRIKUserEnum(BRIKSZLIST** names, int authTypes, const char* /*domain*/) {
    PLATFORM_CALL(-1, authTypes);
    return pushAll(kUserStore.names(authTypes), names);
}

int QORVUserTotalNum(int authTypes) {
    PLATFORM_CALL(-1, authTypes);
    return kUserStore.count(authTypes);
}

int BRIKUserNumRemained() {
    PLATFORM_CALL(-1);
    return kUserStore.room();
}

int BRIKUserPasswordGet(const char* name, char* hash, size_t size) {
    PLATFORM_CALL(-1, name);
    return readLocal(name, [&](const auto& details) { return copyOut(details[kHash], hash, size); });
}

int BRIKUserExpiryDayGet(const char* name, long* day) {
    PLATFORM_CALL(-1, name);
    return getNumber(name, kExpiryDay, day);
}

int BRIKUserAllowChPasswordGet(const char* name, int* status) {
    PLATFORM_CALL(-1, name);
    long mayChange = 0;
    const int result = getNumber(name, kMayChange, &mayChange);
    *status = mayChange ? kMayChangePassword : kMayNotChangePassword;
    return result;
}

int QORVLocalAccountUserSmbPasswdGet(const char* name, char* lmHash, size_t lmSize, char* ntHash, size_t ntSize) {
    PLATFORM_CALL(-1, name);
    return readLocal(name, [&](const auto& details) {
        return copyOut(details[kLmHash], lmHash, lmSize) && copyOut(details[kNtHash], ntHash, ntSize);
    });
}

int QORVLocalAccountPasswordNeverExpireGet(const char* name, int* neverExpires) {
    PLATFORM_CALL(-1, name);
    long expires = 0;
    const int result = getNumber(name, kExpires, &expires);
    *neverExpires = !expires;
    return result;
}

int BRIKUserShadowAlloc(BRIKUSERSHADOW** shadow, int count) {
    PLATFORM_CALL(-1);
    if (count != 1) {
        return fail(kErrBadArgument);
    }
    *shadow = new BRIKUSERSHADOW;
    return 0;
}

void BRIKUserShadowFree(BRIKUSERSHADOW* shadow) {
    delete shadow;
}

int BRIKUserShadowPasswordSet(BRIKUSERSHADOW* shadow, const char* password) {
    PLATFORM_CALL(-1);
    shadow->password = password ? std::optional<std::string>(password) : std::nullopt;
    return 0;
}

int BRIKUserShadowPasswordLock(BRIKUSERSHADOW* shadow) {
    PLATFORM_CALL(-1);
    shadow->locks = true;
    return 0;
}

int BRIKUserShadowExpiryDaySet(BRIKUSERSHADOW* shadow, long day) {
    PLATFORM_CALL(-1, day);
    if (day < kKeepExpiryDay) {
        return fail(kErrBadArgument);
    }
    shadow->expiryDay = day;
    return 0;
}

int BRIKUserShadowAllowChPasswordSet(BRIKUSERSHADOW* shadow, int status) {
    PLATFORM_CALL(-1, status);
    if (status < kMayChangePassword || status > kKeepChangePassword) {
        return fail(kErrBadArgument);
    }
    shadow->changePassword = status;
    return 0;
}

int BRIKUserShadowPasswordMaxAgeSet(BRIKUSERSHADOW* shadow, int applies) {
    PLATFORM_CALL(-1, applies);
    shadow->passwordExpires = applies != 0;
    return 0;
}

BRIKCMRESULT* BRIKCMResultAlloc() {
    PLATFORM_CALL(nullptr);
    return new BRIKCMRESULT;
}

void BRIKCMResultFree(BRIKCMRESULT* result) {
    delete result;
}

int QORVLocalAccountUserSet(char** oldNames, QORVUSER** users, BRIKUSERSHADOW** shadows, int count,
                            BRIKCMRESULT** result) {
    PLATFORM_CALL(std::max(count, 1), count);
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        refused += QORVLocalAccountUserSetOne(oldNames[i], users[i], shadows[i], result) < 0;
    }
    return refused;
}

int QORVLocalAccountUserSetOne(const char* oldName, QORVUSER* user, BRIKUSERSHADOW* shadow, BRIKCMRESULT** result) {
    PLATFORM_CALL(-1, oldName);
    if (!user || !user->name || !shadow || !result || !*result) {
        return fail(kErrBadArgument);
    }
    if (!setUser(oldName, *user, *shadow)) {
        (*result)->refused.emplace_back(user->name);
        return -1;
    }
    return 0;
}

int QORVLocalAccountUserImportPasswd(QORVUSER** users, char** hashes, char** lmHashes, char** ntHashes, int count) {
    PLATFORM_CALL(-1, count);
    int error = 0;
    for (int i = 0; i < count; ++i) {
        auto user = findUser(users[i]->name);
        if (!user || user->origin != AUTH_LOCAL || kUserStore.isHidden(user->id)) {
            error = kErrNoSuchUser;
        } else if (!isHash(hashes[i], kPasswordHashSize) || !isHash(lmHashes[i], kSmbHashSize) ||
                   !isHash(ntHashes[i], kSmbHashSize)) {
            error = kErrBadArgument;
        } else {
            user->passwordHash = hashes[i];
            user->lmHash = lmHashes[i];
            user->ntHash = ntHashes[i];
            error = putUser(*user) ? error : kErrIo;
        }
    }
    return error == 0 ? 0 : fail(error);
}

int QORVActionPrivGet(const char* kind, BRIKSZHASH** rights) {
    PLATFORM_CALL(-1, kind);
    if (!isAccountKind(kind)) {
        return fail(kErrBadArgument);
    }
    const Json::Value stored = kDelegations.get(kind);
    for (const std::string& id : stored.getMemberNames()) {
        (*rights)->pairs[id] = stored[id].asString();
    }
    return 0;
}

int QORVActionPrivSet(const char* kind, const BRIKSZHASH* rights) {
    PLATFORM_CALL(-1, kind);
    if (!isAccountKind(kind)) {
        return fail(kErrBadArgument);
    }
    const auto isDelegable = [](const std::string& value) {
        for (size_t start = 0; start < value.size();) {
            const size_t end = std::min(value.find(',', start), value.size());
            const std::string privilege = value.substr(start, end - start);
            if (!privilege.empty() &&
                std::ranges::none_of(kDelegablePrivileges, [&](const char* known) { return privilege == known; })) {
                return false;
            }
            start = end + 1;
        }
        return true;
    };
    if (!std::ranges::all_of(rights->pairs, [&](const auto& pair) { return isDelegable(pair.second); })) {
        return fail(kErrBadArgument);
    }
    const Lock lock("delegations");
    Json::Value stored = kDelegations.get(kind);
    for (const auto& [id, value] : rights->pairs) {
        if (value.empty()) {
            stored.removeMember(id);
        } else {
            stored[id] = value;
        }
    }
    return kDelegations.put(kind, stored) ? 0 : -1;
}
