#include <sodium.h>

#include <algorithm>
#include <array>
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
                                       .longestName = 64,
                                       .firstFreeId = kGuestUid + 1,
                                       .isHidden = [](unsigned uid) { return uid < kAdminUid; }};

namespace {

constexpr Table kDelegations{"accounts/delegations"};

Account toAccount(const User& user) {
    return {
        user.name,
        user.id,
        user.origin,
        {std::to_string(user.gid), user.description, user.mail, user.shell, user.passwordHash, user.lmHash, user.ntHash,
         std::to_string(user.expiryDay), user.mayChangePassword ? "1" : "0", user.passwordExpires ? "1" : "0"}};
}

std::optional<User> toUser(std::optional<Account> account) {
    if (!account) {
        return std::nullopt;
    }
    if (account->details.empty()) {
        return User{account->name, account->id};
    }
    auto take = [detail = account->details.begin()]() mutable { return std::move(*detail++); };
    return User{.name = std::move(account->name),
                .id = account->id,
                .origin = account->origin,
                .gid = static_cast<gid_t>(std::stoul(take())),
                .description = take(),
                .mail = take(),
                .shell = take(),
                .passwordHash = take(),
                .lmHash = take(),
                .ntHash = take(),
                .expiryDay = std::stol(take()),
                .mayChangePassword = take() == "1",
                .passwordExpires = take() == "1"};
}

std::optional<User> findLocal(const char* name) {
    return toUser(kUserStore.find(name, AUTH_LOCAL));
}

int handOut(std::optional<Account> account, QORVUSER** record) {
    const auto user = toUser(std::move(account));
    if (!user) {
        return -1;
    }
    *record = new QORVUSER{.name = copyOf(user->name),
                           .uid = user->id,
                           .gid = user->gid,
                           .description = copyOf(user->description),
                           .homePath = copyOf("/var/services/homes/" + user->name),
                           .shell = copyOf(user->shell),
                           .mail = copyOf(user->mail),
                           .authType = user->origin};
    return 0;
}

template <class Stored, class Out>
int getDetail(const char* name, Stored User::*detail, Out* out) {
    const auto user = findLocal(name);
    if (!user) {
        return -1;
    }
    *out = (*user).*detail;
    return 0;
}

int copyHash(const std::string& hash, char* buffer, size_t size) {
    return copyOut(hash, buffer, size) ? 0 : fail(kErrBadArgument);
}

void apply(const BRIKUSERSHADOW& shadow, User& user) {
    if (shadow.password) {
        setPassword(user, std::to_string(user.id), *shadow.password);
    }
    if (shadow.expiryDay != kKeepExpiryDay) {
        user.expiryDay = shadow.expiryDay;
    }
    if (shadow.changePassword != kKeepChangePassword) {
        user.mayChangePassword = shadow.changePassword == kMayChangePassword;
    }
    user.passwordExpires = shadow.passwordExpires.value_or(user.passwordExpires);
}

bool setUser(const char* oldName, const QORVUSER& record, const BRIKUSERSHADOW& shadow) {
    auto user = toUser(kUserStore.admit(oldName, record.name, record.uid));
    if (!user) {
        return false;
    }
    const auto textOf = [](const char* text) { return text ? text : ""; };
    user->gid = record.gid;
    user->description = textOf(record.description);
    user->mail = textOf(record.mail);
    user->shell = textOf(record.shell);
    apply(shadow, *user);
    return putUser(*user);
}

bool isHash(const char* text, size_t bufferSize) {
    return text && std::strlen(text) < bufferSize && !std::strpbrk(text, ":\n");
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
    return toUser(kUserStore.find(name.c_str()));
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
    const auto user = toUser(kUserStore.find(name));
    if (user && uid) {
        *uid = user->id;
    }
    if (user && gid) {
        *gid = user->gid;
    }
    return user ? 0 : -1;
}

int BRIKUserIsLocalUid(uid_t uid) {
    return kUserStore.find(uid, AUTH_LOCAL).has_value();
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
    const auto user = findLocal(name);
    return user ? copyHash(user->passwordHash, hash, size) : -1;
}

int BRIKUserExpiryDayGet(const char* name, long* day) {
    PLATFORM_CALL(-1, name);
    return getDetail(name, &User::expiryDay, day);
}

int BRIKUserAllowChPasswordGet(const char* name, int* status) {
    PLATFORM_CALL(-1, name);
    bool mayChange = false;
    const int result = getDetail(name, &User::mayChangePassword, &mayChange);
    *status = mayChange ? kMayChangePassword : kMayNotChangePassword;
    return result;
}

int QORVLocalAccountUserSmbPasswdGet(const char* name, char* lmHash, size_t lmSize, char* ntHash, size_t ntSize) {
    PLATFORM_CALL(-1, name);
    const auto user = findLocal(name);
    return user && copyHash(user->lmHash, lmHash, lmSize) == 0 ? copyHash(user->ntHash, ntHash, ntSize) : -1;
}

int QORVLocalAccountPasswordNeverExpireGet(const char* name, int* neverExpires) {
    PLATFORM_CALL(-1, name);
    bool expires = false;
    const int result = getDetail(name, &User::passwordExpires, &expires);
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
        auto user = findLocal(users[i]->name);
        if (!user || kUserStore.isHidden(user->id)) {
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
