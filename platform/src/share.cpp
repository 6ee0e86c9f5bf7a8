#include <unistd.h>

#include <filesystem>
#include <memory>

#include <qorv/file.h>
#include <qorv/group.h>
#include <qorv/share.h>
#include <qorv/volume.h>
#include <standin/account_store.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/share.h>
#include <standin/store.h>

using namespace standin;
namespace fs = std::filesystem;

namespace {

using Share = _tag_QORVSHARE;
using OwnedShare = std::unique_ptr<Share, decltype(&QORVShareFree)>;

constexpr Table kShares{"shares"};
constexpr char kKeyFolder[] = "/usr/qorv/etc/.encrypt/";
constexpr int kDefaultKeyLength = 32;

constexpr std::pair<const char*, char * Share::*> kTexts[] = {
    {"name", &Share::name},
    {"description", &Share::description},
    {"path", &Share::path},
};
// Rights belong to accounts, not to names: they are kept by uid and gid, so that a renamed account keeps its own and a
// newcomer under its old name gets none of them.
constexpr std::pair<const char*, char * Share::*> kLists[] = {
    {"deny", &Share::denyList},
    {"rw", &Share::rwList},
    {"ro", &Share::roList},
};
constexpr char kGroupMark = '@';
constexpr std::pair<const char*, int Share::*> kNumbers[] = {
    {"type", &Share::fType},    {"browseable", &Share::browseable}, {"ftp", &Share::ftpPrivilege},
    {"status", &Share::status}, {"keyLength", &Share::encKeyLen},
};

const char* orEmpty(const char* text) {
    return text ? text : "";
}

const AccountStore& storeOf(bool isGroup) {
    return isGroup ? kGroupStore : kUserStore;
}

// The entries under the names that their accounts have now; those of accounts that are gone are left out.
std::string namesOf(const Json::Value& accounts) {
    std::string names;
    for (const Json::Value& account : accounts) {
        const bool isGroup = account["group"].asBool();
        if (const AccountRef found = storeOf(isGroup).find(account["id"].asUInt())) {
            names += (names.empty() ? "" : ",") + std::string(isGroup ? 1 : 0, kGroupMark) + found->name;
        }
    }
    return names;
}

// Nothing, with the platform error set, when an entry names no account.
std::optional<Json::Value> accountsOf(const char* names) {
    Json::Value accounts(Json::arrayValue);
    for (const std::string& entry : split(orEmpty(names), ",")) {
        const bool isGroup = entry.starts_with(kGroupMark);
        if (entry.size() == (isGroup ? 1 : 0)) {
            continue;
        }
        const AccountRef found = storeOf(isGroup).find(entry.c_str() + (isGroup ? 1 : 0));
        if (!found) {
            return std::nullopt;
        }
        Json::Value& account = accounts.append(Json::objectValue);
        account["group"] = isGroup;
        account["id"] = found->id;
    }
    return accounts;
}

Share* recordOf(const Json::Value& stored) {
    auto* share = new Share{};
    for (const auto& [key, member] : kTexts) {
        share->*member = copyOf(stored[key].asString());
    }
    for (const auto& [key, member] : kLists) {
        share->*member = copyOf(namesOf(stored[key]));
    }
    for (const auto& [key, member] : kNumbers) {
        share->*member = stored[key].asInt();
    }
    return share;
}

// False, with the platform error set, when a list names an account that does not exist or a text is too long.
bool assign(Json::Value& stored, const Share& share) {
    if (std::string_view(orEmpty(share.description)).size() >= kShareDescriptionSize) {
        return fail(kErrBadArgument, false);
    }
    for (const auto& [key, member] : kTexts) {
        stored[key] = orEmpty(share.*member);
    }
    for (const auto& [key, member] : kLists) {
        const auto accounts = accountsOf(share.*member);
        if (!accounts) {
            return false;
        }
        stored[key] = *accounts;
    }
    for (const auto& [key, member] : kNumbers) {
        stored[key] = share.*member;
    }
    return true;
}

Json::Value findShare(const char* name) {
    const Json::Value stored = kShares.get(foldCase(orEmpty(name)));
    return stored.isNull() ? fail(kErrNoSuchShare, stored) : stored;
}

int store(const Json::Value& stored) {
    return kShares.put(foldCase(stored["name"].asString()), stored) ? 0 : -1;
}

fs::path encryptedPath(const fs::path& path) {
    return path.parent_path() / ('@' + path.filename().string() + '@');
}

// The folder that holds the files.
fs::path dataPath(const Json::Value& stored) {
    const fs::path path = stored["path"].asString();
    return stored["status"].asInt() & kShareEncryption ? encryptedPath(path) : path;
}

Json::Value findShareAt(const fs::path& path) {
    std::string name = path.filename();
    if (IsEncryptionShareName(name.c_str())) {
        name = name.substr(1, name.size() - 2);
    }
    const Json::Value stored = findShare(name.c_str());
    return !stored.isNull() && (path == stored["path"].asString() || path == dataPath(stored))
               ? stored
               : fail(kErrNoSuchShare, Json::Value());
}

bool isValidName(const char* name) {
    const std::string_view text = orEmpty(name);
    return !text.empty() && text != "." && text != ".." && text.find_first_of("/@,\n") == std::string_view::npos &&
           BRIKCUnicodeUTF8StrCountChar(name) <= kShareNameCharacters;
}

std::string keyFile(const std::string& name) {
    return kKeyFolder + name;
}

int getFlag(const Share* share, int flag, int* on) {
    if (!share || !on) {
        return fail(kErrBadArgument);
    }
    *on = (share->status & flag) != 0;
    return 0;
}

int setFlag(Share* share, int flag, int on) {
    if (!share) {
        return fail(kErrBadArgument);
    }
    share->status = on ? share->status | flag : share->status & ~flag;
    return 0;
}

int storeFlag(const char* name, int flag, bool on) {
    Json::Value stored = findShare(name);
    if (stored.isNull()) {
        return -1;
    }
    const int status = stored["status"].asInt();
    stored["status"] = on ? status | flag : status & ~flag;
    return store(stored);
}

int showSnapshots(const Share* share, bool on) {
    QORVVOLInfo volume{};
    if (QORVMountVolInfoGet(share->path, &volume) < 0) {
        return -1;
    }
    return volume.fsType == FsType::Btrfs ? storeFlag(share->name, kShareSnapshotBrowsing, on) : fail(kErrNotSupported);
}

}  // namespace

int QORVShareGet(const char* name, Share** share) {
    PLATFORM_CALL(-1, name);
    const Json::Value stored = findShare(name);
    if (stored.isNull()) {
        return -1;
    }
    *share = recordOf(stored);
    return 0;
}

int QORVShareDefaultGet(const Share* model, Share** share) {
    PLATFORM_CALL(-1, model->name);
    Json::Value defaults;
    assign(defaults, Share{.name = model->name,
                           .path = model->path,
                           .browseable = 1,
                           .status = kShareAclMode | kShareWindowsStyle,
                           .encKeyLen = kDefaultKeyLength});
    *share = recordOf(defaults);
    return 0;
}

void QORVShareFree(Share* share) {
    if (share) {
        for (const auto& [key, member] : kTexts) {
            free(share->*member);
        }
        for (const auto& [key, member] : kLists) {
            free(share->*member);
        }
        delete share;
    }
}

// The selections differ in kinds of folder, such as those of removable disks, that the stand-in does not have.
int QORVShareEnum(BRIKSZLIST** names, int selection) {
    PLATFORM_CALL(-1, selection);
    return BRIKShareEnum(names, {});
}

int QORVShareEnumByMntPathAndEnumType(BRIKSZLIST** names, const char* mountPath, int selection) {
    PLATFORM_CALL(-1, mountPath, selection);
    std::vector<std::string> wanted;
    for (const std::string& key : kShares.keys()) {
        if (const Json::Value stored = kShares.get(key); dataPath(stored).parent_path() == mountPath) {
            wanted.push_back(stored["name"].asString());
        }
    }
    return pushAll(wanted, names);
}

int BRIKShareEnum(BRIKSZLIST** names, BRIKShareFilter filter) {
    // The filter is the caller's code, so it runs outside this call: what it calls is journalled and can fail.
    std::vector<std::string> wanted;
    for (const std::string& key : kShares.keys()) {
        const OwnedShare share(recordOf(kShares.get(key)), QORVShareFree);
        if (!filter.skips || filter.skips(share.get()) == 0) {
            wanted.emplace_back(share->name);
        }
    }
    PLATFORM_CALL(-1);
    return pushAll(wanted, names);
}

int QORVShareCreate(const Share* share, int /*flags*/) {
    PLATFORM_CALL(-1, share->name, share->path);
    QORVVOLInfo volume{};
    if (!isValidName(share->name) || QORVMountVolInfoGet(share->path, &volume) < 0 ||
        share->path != std::string(volume.mountPath) + '/' + share->name) {
        return fail(kErrBadArgument);
    }
    if (!volume.isUsable || !volume.isWritable) {
        return fail(kErrNotPermitted);
    }
    if (kShares.has(foldCase(share->name))) {
        return fail(kErrExists);
    }
    Json::Value stored;
    if (!assign(stored, *share)) {
        return -1;
    }
    std::error_code error;
    fs::create_directory(dataPath(stored), error);
    return error ? fail(kErrIo) : store(stored);
}

int QORVShareDefaultShareCreate(const char* name, const char* path, int flags) {
    PLATFORM_CALL(-1, name, path);
    const Share model{.name = const_cast<char*>(name), .path = const_cast<char*>(path)};
    Share* share = nullptr;
    QORVShareDefaultGet(&model, &share);
    return QORVShareCreate(OwnedShare(share, QORVShareFree).get(), flags);
}

int QORVShareUpdate(const Share* share) {
    PLATFORM_CALL(-1, share->name);
    Json::Value stored = findShare(share->name);
    if (stored.isNull()) {
        return -1;
    }
    const fs::path before = dataPath(stored);
    if (!assign(stored, *share)) {
        return -1;
    }
    return dataPath(stored) == before && fs::path(share->path).filename() == share->name ? store(stored)
                                                                                         : fail(kErrBadArgument);
}

int QORVShareRename(const char* name, const char* newName) {
    PLATFORM_CALL(-1, name, newName);
    const Json::Value before = findShare(name);
    if (before.isNull()) {
        return -1;
    }
    if (!isValidName(newName)) {
        return fail(kErrBadArgument);
    }
    if ((before["status"].asInt() & (kShareEncryption | kShareEncrypted)) == kShareEncryption) {
        return fail(kErrBusy);
    }
    Json::Value after = before;
    after["name"] = newName;
    after["path"] = fs::path(before["path"].asString()).replace_filename(newName).string();
    if (foldCase(name) != foldCase(newName) && kShares.has(foldCase(newName))) {
        return fail(kErrExists);
    }
    if (!fs::is_directory(dataPath(before)) || fs::exists(dataPath(after))) {
        return fail(kErrIo);
    }
    Batch batch;
    batch.move(dataPath(before), dataPath(after));
    batch.move(keyFile(before["name"].asString()), keyFile(newName));
    kShares.erase(foldCase(name));
    return store(after) == 0 && batch.commit() ? 0 : -1;
}

int BRIKShareIsAccessible(const char* name) {
    PLATFORM_CALL(0, name);
    const Json::Value stored = findShare(name);
    return !stored.isNull() && !(stored["status"].asInt() & kShareEncrypted) &&
           BRIKCFileCheckDir(dataPath(stored).c_str());
}

char* BRIKShareGetValidUGList(const char* list) {
    PLATFORM_CALL(nullptr, list);
    std::string valid;
    for (const std::string& entry : split(orEmpty(list), ",")) {
        unsigned id = 0;
        const char* name = entry.c_str();
        if ((name[0] == '@' ? QORVGroupGetGID(name + 1, &id) : QORVUserGetUGID(name, &id, nullptr)) >= 0) {
            valid += (valid.empty() ? "" : ",") + entry;
        }
    }
    return copyOf(valid);
}

int QORVShareServiceLinkSet(const char* name, const char* path) {
    PLATFORM_CALL(-1, name, path);
    if (!isValidName(name) || !path) {
        return fail(kErrBadArgument);
    }
    // Made beside it and renamed over it, so that the link is never missing.
    const fs::path link = fs::path("/var/services") / name;
    const fs::path staged = fs::path(link).replace_filename(".new-" + randomId());
    std::error_code error;
    fs::create_directories(link.parent_path(), error);
    fs::create_directory_symlink(path, staged, error);
    if (!error && fs::is_directory(fs::symlink_status(link))) {
        fs::remove(link, error);
    }
    if (!error) {
        fs::rename(staged, link, error);
    }
    if (error) {
        fs::remove(staged, error);
        return fail(kErrIo);
    }
    return 0;
}

int QORVVolumeServiceVolumeDecide(const char* service, char* mountPath, size_t size) {
    PLATFORM_CALL(-1, service);
    const std::unique_ptr<tag_QORVVOLINFOLIST, decltype(&QORVMountVolInfoFree)> volumes(
        QORVMountVolAllEnum(nullptr, kLocationInternal, kDataVolume), QORVMountVolInfoFree);
    for (const auto* volume = volumes.get(); volume; volume = volume->pNext) {
        if (volume->info.isUsable && volume->info.isWritable && volume->info.fsType <= FsType::Btrfs) {
            return copyOut(volume->info.mountPath, mountPath, size) ? 1 : fail(kErrBadArgument);
        }
    }
    return fail(kErrNotFound, 0);
}

#define FLAG_GETTER(function, flag)                       \
    int function(const Share* share, int* on) {           \
        PLATFORM_CALL(-1, share ? share->name : nullptr); \
        return getFlag(share, flag, on);                  \
    }
#define FLAG_SETTER(function, flag)                           \
    int function(Share* share, int on) {                      \
        PLATFORM_CALL(-1, share ? share->name : nullptr, on); \
        return setFlag(share, flag, on);                      \
    }

FLAG_GETTER(BRIKShareIsEncryptionGet, kShareEncryption)
FLAG_GETTER(BRIKShareIsEncryptedGet, kShareEncrypted)
FLAG_GETTER(BRIKShareIsAutoDecryptGet, kShareAutoDecrypt)
FLAG_GETTER(BRIKShareIsReadOnlyGet, kShareReadOnly)
FLAG_GETTER(BRIKShareIsWinShareGet, kShareWindowsStyle)
FLAG_GETTER(BRIKShareIsClusterGet, kShareVora)
FLAG_GETTER(BRIKShareIsZ9Share, kShareZ9)
FLAG_GETTER(BRIKShareACLStatusGet, kShareAclMode)
FLAG_GETTER(BRIKShareSnapshotBrowsingStatusGet, kShareSnapshotBrowsing)
FLAG_SETTER(BRIKShareIsEncryptionSet, kShareEncryption)
FLAG_SETTER(BRIKShareIsEncryptedSet, kShareEncrypted)
FLAG_SETTER(BRIKShareIsAutoDecryptSet, kShareAutoDecrypt)
FLAG_SETTER(BRIKShareIsReadOnlySet, kShareReadOnly)
FLAG_SETTER(BRIKShareIsForbiddenSet, kShareForbidden)
FLAG_SETTER(BRIKShareIsClusterSet, kShareVora)
FLAG_SETTER(BRIKShareSnapshotBrowsingStatusSet, kShareSnapshotBrowsing)

const char* BRIKSharePathGet(const Share* share) {
    return share->path;
}

int QORVShareSnapBind(const Share* share) {
    PLATFORM_CALL(-1, share->name);
    return showSnapshots(share, true);
}

int QORVShareSnapUnbind(const Share* share) {
    PLATFORM_CALL(-1, share->name);
    return showSnapshots(share, false);
}

int IsEncryptionShareName(const char* name) {
    const std::string_view text = orEmpty(name);
    return text.size() > 2 && text.starts_with('@') && text.ends_with('@');
}

int BRIKShareEncryptPathGet(const char* path, char* out, size_t size) {
    PLATFORM_CALL(-1, path);
    return path && copyOut(encryptedPath(path).string(), out, size) ? 0 : fail(kErrBadArgument);
}

int QORVShareEncShareUnmount(const char* name) {
    PLATFORM_CALL(-1, name);
    return findShare(name)["status"].asInt() & kShareEncryption ? storeFlag(name, kShareEncrypted, true)
                                                                : fail(kErrBadArgument);
}

int QORVShareEncKeyFileGet(const Share* share, char* out, size_t size) {
    PLATFORM_CALL(-1, share->name);
    return share->status & kShareEncryption && copyOut(keyFile(share->name), out, size) ? 0 : fail(kErrBadArgument);
}

int QORVShareEncKeyFileImport(const char* keyPath, int autoDecrypt, const Share* share) {
    PLATFORM_CALL(-1, keyPath, autoDecrypt, share->name);
    const auto key = readFile(keyPath);
    if (!key) {
        return fail(kErrNotFound);
    }
    if (storeFlag(share->name, kShareAutoDecrypt, autoDecrypt) < 0) {
        return -1;
    }
    return writeFile(keyFile(share->name), *key, 0600) ? 0 : -1;
}

int QORVShareEncKeyFileUnlink(const Share* share) {
    PLATFORM_CALL(-1, share->name);
    return unlink(keyFile(share->name).c_str()) == 0 ? 0 : fail(kErrNotFound);
}

std::optional<Json::Value> standin::folderAttribute(const char* path, const std::string& name) {
    const Json::Value stored = findShareAt(orEmpty(path));
    return stored.isNull() ? std::nullopt : std::optional(stored["attributes"][name]);
}

int standin::setFolderAttribute(const char* path, const std::string& name, const Json::Value& value) {
    Json::Value stored = findShareAt(orEmpty(path));
    if (stored.isNull()) {
        return -1;
    }
    stored["attributes"][name] = value;
    return store(stored);
}

// A group's record would read every member's account; whether it is there is one lookup.
bool standin::accountExists(bool isGroup, unsigned id) {
    return (isGroup ? kGroupStore : kUserStore).find(id) != nullptr;
}
