#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <utility>

#include <qorv/keyfile.h>
#include <standin/account_store.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/store.h>

// An export reads every account several times, so these files are lighter than a Table's: a record is its fields, each
// ended by a zero byte, and is filed twice, under its id and under its name.

namespace standin {
namespace {

constexpr unsigned kAnyId = -1;
constexpr Table kCounters{"accounts/counters"};

std::string folder(const AccountStore& store, const char* index) {
    return std::string("/var/lib/standin/accounts/") + store.kind + index;
}

std::string idPath(const AccountStore& store, unsigned id) {
    return folder(store, "-ids/") + std::to_string(id);
}

// Any text can be a name, so the file is called after its hash.
std::string namePath(const AccountStore& store, std::string_view name) {
    return folder(store, "-names/") + std::to_string(std::hash<std::string>()(foldCase(name)));
}

std::string encode(const Account& account) {
    std::string text = account.name + '\0' + std::to_string(account.id) + '\0' + std::to_string(account.origin) + '\0';
    for (const std::string& detail : account.details) {
        text.append(detail).push_back('\0');
    }
    return text;
}

std::optional<Account> read(const std::string& path) {
    const auto text = readFile(path);
    if (!text) {
        return std::nullopt;
    }
    const char* field = text->c_str();
    const auto next = [&field] { return std::exchange(field, field + std::strlen(field) + 1); };
    Account account{next(), static_cast<unsigned>(std::atol(next())), static_cast<AUTH_TYPE>(std::atoi(next()))};
    while (field < text->c_str() + text->size()) {
        account.details.emplace_back(next());
    }
    return account;
}

std::optional<Account> found(const AccountStore& store, std::optional<Account> account, int origins) {
    return account && (account->origin & origins) ? std::move(account) : fail(store.missingError, std::nullopt);
}

std::string counterKey(const AccountStore& store, AUTH_TYPE origin) {
    return store.kind + ("-count-" + std::to_string(origin));
}

bool addToCount(const AccountStore& store, const Account& account, int change) {
    const std::string key = counterKey(store, account.origin);
    return store.isHidden(account.id) || kCounters.put(key, kCounters.get(key).asInt() + change);
}

unsigned takeFreeId(const AccountStore& store) {
    const std::string key = store.kind + std::string("-next-id");
    unsigned id = std::max(store.firstFreeId, kCounters.get(key).asUInt());
    while (id == kCentralManagementUid || access(idPath(store, id).c_str(), F_OK) == 0) {
        ++id;
    }
    kCounters.put(key, id + 1);
    return id;
}

bool isValidName(const AccountStore& store, const char* name) {
    const int length = name ? BRIKCUnicodeUTF8StrCountChar(name) : 0;
    return length > 0 && static_cast<size_t>(length) <= store.longestName && !std::strpbrk(name, ":,/\\@\n\r\t");
}

}  // namespace

std::optional<Account> AccountStore::find(const char* name, int origins) const {
    return found(*this, name ? read(namePath(*this, name)) : std::nullopt, origins);
}

std::optional<Account> AccountStore::find(unsigned id, int origins) const {
    return found(*this, read(idPath(*this, id)), origins);
}

std::vector<std::string> AccountStore::names(int origins) const {
    std::vector<unsigned> ids;
    std::error_code noFolder;
    for (const auto& entry : std::filesystem::directory_iterator(folder(*this, "-ids"), noFolder)) {
        if (const std::string file = entry.path().filename(); file[0] != '.') {
            ids.push_back(std::stoul(file));
        }
    }
    std::ranges::sort(ids);
    std::vector<std::string> listed;
    for (const unsigned id : ids) {
        if (auto account = read(idPath(*this, id)); account && (account->origin & origins) && !isHidden(id)) {
            listed.push_back(std::move(account->name));
        }
    }
    return listed;
}

int AccountStore::count(int origins) const {
    int total = 0;
    for (const AUTH_TYPE origin : {AUTH_LOCAL, AUTH_DOMAIN, AUTH_LDAP}) {
        total += (origin & origins) ? kCounters.get(counterKey(*this, origin)).asInt() : 0;
    }
    return total;
}

int AccountStore::room() const {
    std::array<char, 32> capacity{};
    BRIKCFileGetKeyValue(kDefaultSettings, capacityKey, capacity.data(), capacity.size(), 0);
    return std::max(0, std::atoi(capacity.data()) - count(AUTH_LOCAL));
}

std::optional<Account> AccountStore::admit(const char* oldName, const char* name, unsigned id) const {
    if (!isValidName(*this, name)) {
        return fail(kErrBadArgument, std::nullopt);
    }
    std::optional<Account> account = oldName ? find(oldName, AUTH_LOCAL) : Account{.id = id};
    if (!account) {
        return std::nullopt;
    }
    if (isHidden(account->id) || (!oldName && room() == 0)) {
        return fail(kErrNotPermitted, std::nullopt);
    }
    if (!oldName && read(idPath(*this, id))) {
        return fail(kErrExists, std::nullopt);
    }
    account->name = name;
    return account;
}

bool AccountStore::put(Account account) const {
    const Lock lock("accounts");
    if (const auto namesake = read(namePath(*this, account.name)); namesake && namesake->id != account.id) {
        return fail(kErrExists, false);
    }
    if (account.id == kAnyId) {
        account.id = takeFreeId(*this);
    }
    const auto before = read(idPath(*this, account.id));
    const std::string text = encode(account);
    const std::string path = namePath(*this, account.name);
    if (!writeFile(idPath(*this, account.id), text, 0600) || !writeFile(path, text, 0600)) {
        return false;
    }
    if (before && namePath(*this, before->name) != path) {
        unlink(namePath(*this, before->name).c_str());
    }
    if (before && before->origin == account.origin) {
        return true;
    }
    return (!before || addToCount(*this, *before, -1)) && addToCount(*this, account, 1);
}

bool AccountStore::erase(const char* name) const {
    const Lock lock("accounts");
    const auto account = find(name);
    return account && unlink(namePath(*this, name).c_str()) == 0 && unlink(idPath(*this, account->id).c_str()) == 0 &&
           addToCount(*this, *account, -1);
}

}  // namespace standin
