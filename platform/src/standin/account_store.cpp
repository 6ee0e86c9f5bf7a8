#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <unordered_map>
#include <utility>

#include <qorv/keyfile.h>
#include <standin/account_store.h>
#include <standin/call.h>
#include <standin/changes.h>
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

// Any text can be a name, so an account is filed under the name's hash.
size_t keyOf(std::string_view name) {
    return std::hash<std::string>()(foldCase(name));
}

std::string namePath(const AccountStore& store, std::string_view name) {
    return folder(store, "-names/") + std::to_string(keyOf(name));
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
    account.details.reserve(std::ranges::count(*text, '\0'));
    while (field < text->c_str() + text->size()) {
        account.details.emplace_back(next());
    }
    return account;
}

// Each change of a store gives it a new generation, so that a change of any other state leaves what was read of it.
std::string generationPath(const AccountStore& store) {
    return folder(store, "-generation");
}

std::string newGeneration() {
    std::random_device random;
    return std::to_string(random()) + '-' + std::to_string(random());
}

// What this thread has read of a store since it last changed, by any process.
class Cache {
public:
    static Cache& of(const AccountStore& store) {
        thread_local Cache users;
        thread_local Cache groups;
        Cache& cache = &store == &kUserStore ? users : groups;
        if (!isUnchangedSince(cache._mark)) {
            // Without a generation, as on an appliance that no change has touched yet, nothing read counts.
            const std::string generation = readFile(generationPath(store)).value_or("");
            if (generation.empty() || generation != cache._generation || cache._store != &store) {
                cache._byId = decltype(_byId)();
                cache._byName = decltype(_byName)();
            }
            cache._store = &store;
            cache._generation = generation;
        }
        return cache;
    }

    AccountRef get(unsigned id) {
        const auto known = _byId.find(id);
        return known != _byId.end() ? known->second : _load(idPath(*_store, id));
    }

    AccountRef get(std::string_view name) {
        const auto known = _byName.find(keyOf(name));
        return known != _byName.end() ? known->second : _load(namePath(*_store, name));
    }

private:
    AccountRef _load(const std::string& path) {
        auto stored = read(path);
        if (!stored) {
            return nullptr;
        }
        auto account = std::make_shared<const Account>(std::move(*stored));
        _byId[account->id] = _byName[keyOf(account->name)] = account;
        return account;
    }

    const AccountStore* _store = nullptr;
    uint64_t _mark = 0;
    std::string _generation;
    std::unordered_map<unsigned, AccountRef> _byId;
    std::unordered_map<size_t, AccountRef> _byName;
};

// Lasts for one change of the files, which are then changed together or not at all.
struct Change {
    ~Change() { noteChange(); }

    Batch batch;
};

AccountRef found(const AccountStore& store, AccountRef account, int origins) {
    return account && (account->origin & origins) ? std::move(account) : fail(store.missingError, nullptr);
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
    while (id == kCentralManagementUid || fileExists(idPath(store, id))) {
        ++id;
    }
    return kCounters.put(key, id + 1) ? id : kAnyId;
}

bool isValidName(const AccountStore& store, const char* name) {
    const int length = name ? BRIKCUnicodeUTF8StrCountChar(name) : 0;
    return length > 0 && static_cast<size_t>(length) <= store.longestName && !std::strpbrk(name, ":,/\\@\n\r\t");
}

}  // namespace

AccountRef AccountStore::find(const char* name, int origins) const {
    return found(*this, Cache::of(*this).get(name ? name : ""), origins);
}

AccountRef AccountStore::find(unsigned id, int origins) const {
    return found(*this, Cache::of(*this).get(id), origins);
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
    Cache& cache = Cache::of(*this);
    for (const unsigned id : ids) {
        const AccountRef account = cache.get(id);
        if (account && (account->origin & origins) && !isHidden(id)) {
            listed.push_back(account->name);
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
    const AccountRef before = oldName ? find(oldName, AUTH_LOCAL) : nullptr;
    if (oldName && !before) {
        return std::nullopt;
    }
    Account account = before ? *before : Account{.id = id};
    if (isHidden(account.id) || (!before && room() == 0)) {
        return fail(kErrNotPermitted, std::nullopt);
    }
    if (!before && find(id)) {
        return fail(kErrExists, std::nullopt);
    }
    account.name = name;
    return account;
}

bool AccountStore::put(Account account) const {
    Change change;
    if (const auto namesake = read(namePath(*this, account.name)); namesake && namesake->id != account.id) {
        return fail(kErrExists, false);
    }
    if (account.id == kAnyId && (account.id = takeFreeId(*this)) == kAnyId) {
        return false;
    }
    const auto before = read(idPath(*this, account.id));
    const std::string text = encode(account);
    const std::string path = namePath(*this, account.name);
    if (!writeFile(idPath(*this, account.id), text, 0600) || !writeFile(path, text, 0600)) {
        return false;
    }
    if (before && namePath(*this, before->name) != path) {
        removeFile(namePath(*this, before->name));
    }
    const bool isCounted = (before && before->origin == account.origin) ||
                           ((!before || addToCount(*this, *before, -1)) && addToCount(*this, account, 1));
    return isCounted && writeFile(generationPath(*this), newGeneration(), 0600) && change.batch.commit();
}

bool AccountStore::erase(const char* name) const {
    Change change;
    const auto account = find(name);
    return account && removeFile(namePath(*this, name)) && removeFile(idPath(*this, account->id)) &&
           addToCount(*this, *account, -1) && writeFile(generationPath(*this), newGeneration(), 0600) &&
           change.batch.commit();
}

}  // namespace standin
