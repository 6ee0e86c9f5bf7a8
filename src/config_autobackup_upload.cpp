// The cloud step of a run: the local backup is encrypted, packed, copied to the volumes and uploaded.

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>

#include <qorv/sub_process.h>

#include <qorvconf-backup/crypt.h>

#include "confbkp_handle.h"
#include "config_autobackup.h"
#include "util/backup_path.h"
#include "util/file.h"
#include "util/log.h"
#include "util/outcome.h"
#include "util/strings.h"

using namespace confbkp;
using namespace QORV::Backup;

namespace {

using Common = ConfigAutoBackupCommon;
using Headers = ConfigCloudHelper::Headers;

struct Package {
    std::string name;
    std::string path;
};

bool isCreated(const ScopedTempFile& file) {
    return OR_LOG(watchSpace(file.isValid()), "failed to create volume temp file, errno %d, %m", errno);
}

std::optional<Common::CloudKfgConfig> describePackage(const std::string& sealedKey,
                                                      const ConfigAutoBackup::LocalKeyConfig& keys) {
    std::string serial;
    Common::HVNInfo facts;
    if (!OR_LOG(Common::getSerailNumber(serial), "failed to get serial number") ||
        !OR_LOG(Common::getHVNInfo(facts), "failed to get hvn info")) {
        return std::nullopt;
    }
    Common::CloudKfgConfig config;
    config.install_id = keys.install_id;
    config.serial_number = serial;
    config.host_name = facts.host_name;
    config.os_name = facts.os_name;
    config.datakey = sealedKey;
    config.enc_type = keys.enc_type;
    config.prikey = keys.priKey_kms;
    config.pubKey = keys.pubKey;
    config.prikey_hash = keys.priKey_hash;
    config.pwd_hash = keys.pwd_hash;
    config.salt = keys.salt;
    config.model = facts.model;
    config.build_number = facts.build_number;
    config.major_version = facts.major_version;
    config.minor_version = facts.minor_version;
    config.small_fixnumber = facts.small_fixnumber;
    config.format_version = kPackageFormat;
    config.kfg_version = kFormatVersion;
    return config;
}

bool runTar(const std::string& tarPath, const std::string& backupPath, const std::string& keysPath) {
    const auto storeAs = [](const std::string& path, const char* member) {
        return "--transform=s/\\b" + Path::basename(path) + "\\b/" + member + '/';
    };
    SubProcess tar("/bin/tar");
    tar.addArgList({"-cf", tarPath, storeAs(backupPath, kPackagedBackup), storeAs(keysPath, kPackagedKeys)});
    for (const std::string& path : {backupPath, keysPath}) {
        tar.addArgList({"-C", Path::dirname(path), Path::basename(path)});
    }
    return tar.call() == 0;
}

// A new copy of the package in a volume's cache folder, which takes the package's name only once the store holds the
// same package: until then the copy that matches the store stays. The folder is reached through one descriptor opened
// without following links, because its other files are deleted as root and a user may swap a link in for it.
class CachedCopy {
public:
    CachedCopy(std::string folderPath, FileDescriptor folder, std::string staged)
        : _folderPath(std::move(folderPath)), _folder(std::move(folder)), _staged(std::move(staged)) {}
    CachedCopy(CachedCopy&&) = default;
    CachedCopy& operator=(CachedCopy&&) = delete;
    ~CachedCopy() {
        if (_folder && !_staged.empty()) {
            unlinkat(_folder.get(), _staged.c_str(), 0);
        }
    }

    const std::string& folderPath() const { return _folderPath; }

    // The folder's other regular files go, whatever their names: they are copies of older packages.
    bool keepAs(const std::string& name) {
        const std::string target = Path::join(_folderPath, name);
        if (!OR_LOG(renameat(_folder.get(), _staged.c_str(), _folder.get(), name.c_str()) == 0,
                    "failed to rename %s to %s, errno %d, %m", _staged.c_str(), target.c_str(), errno)) {
            return false;
        }
        _staged.clear();
        if (fsync(_folder.get()) != 0 || !removeOthers(name)) {
            LOG_ERROR("WARN: failed to clean obsolete tarfile");
        }
        return true;
    }

private:
    bool removeOthers(const std::string& name) const {
        const int listed = openat(_folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const Owned<DIR, closedir> entries(listed >= 0 ? fdopendir(listed) : nullptr);
        if (!entries) {
            if (listed >= 0) {
                close(listed);
            }
            return false;
        }
        Outcome outcome;
        while (const dirent* entry = readdir(entries.get())) {
            struct stat status {};
            const std::string other = entry->d_name;
            if (other != name && fstatat(_folder.get(), other.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(status.st_mode)) {
                outcome.note(OR_LOG(unlinkat(_folder.get(), other.c_str(), 0) == 0,
                                    "failed to unlink file [%s], errno %d, %m", Path::join(_folderPath, other).c_str(),
                                    errno));
            }
        }
        return outcome.succeeded();
    }

    std::string _folderPath;
    FileDescriptor _folder;
    std::string _staged;  ///< Empty once it has its name.
};

std::optional<FileDescriptor> openCacheFolder(const std::string& mountPath) {
    const std::string path = Path::join(mountPath, kCacheFolder);
    const FileDescriptor volume(open(mountPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!OR_LOG(volume && (mkdirat(volume.get(), kCacheFolder, kAutoBackupFolderMode) == 0 || errno == EEXIST),
                "failed to mkdir [%s], errno: %d, %m", path.c_str(), errno)) {
        return std::nullopt;
    }
    FileDescriptor folder(openat(volume.get(), kCacheFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!OR_LOG(folder, "WARN: [%s] is no folder of its own, errno %d, %m", path.c_str(), errno)) {
        return std::nullopt;
    }
    return folder;
}

// A new file of a name that the next copy's cleaning takes for an older one, should this run be killed.
std::optional<std::pair<std::string, FileDescriptor>> createStagedAt(int folder) {
    constexpr int kTries = 8;
    for (int i = 0; i < kTries; ++i) {
        uint64_t random = 0;
        if (getrandom(&random, sizeof random, 0) != sizeof random) {
            return std::nullopt;
        }
        char name[sizeof kStagedPrefix + 16];
        std::snprintf(name, sizeof name, "%s%016" PRIx64, kStagedPrefix, random);
        FileDescriptor file(openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPublicFile));
        if (file && fchmod(file.get(), kPublicFile) == 0) {
            return std::pair(std::string(name), std::move(file));
        }
        if (file) {
            unlinkat(folder, name, 0);
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<CachedCopy> copyInto(const std::string& mountPath, const Package& package, int source, off_t size) {
    const std::string folderPath = Path::join(mountPath, kCacheFolder);
    auto folder = openCacheFolder(mountPath);
    if (!folder) {
        return std::nullopt;
    }
    auto staged = createStagedAt(folder->get());
    const std::string target = Path::join(folderPath, package.name);
    if (!OR_LOG(staged, "failed to open %s, errno %d, %m", target.c_str(), errno)) {
        return std::nullopt;
    }
    CachedCopy copy(folderPath, std::move(*folder), staged->first);
    const bool isCopied = lseek(source, 0, SEEK_SET) == 0 &&
                          QORVCopyFileFd(source, staged->second.get(), size, 0, 0) >= 0 &&
                          fsync(staged->second.get()) == 0 && staged->second.close();
    if (!OR_LOG(isCopied, "QORVCopyFileFd failed to copy file from [%s] to [%s] [0x%04X %s:%d]", package.path.c_str(),
                target.c_str(), PLATFORM_ERROR)) {
        return std::nullopt;
    }
    return copy;
}

// Which volumes have the new copy, and which cache folders keep an older one, if any.
struct Copies {
    std::vector<CachedCopy> made;
    std::vector<std::string> missed;
    bool areVolumesListed = true;
};

// A volume that cannot take the new copy keeps its old one, and fails nothing: it is named in missed.
bool saveToVolumes(const Package& package, Copies& copies) {
    const char* path = package.path.c_str();
    const FileDescriptor source(open(path, O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!OR_LOG(source, "failed to open [%s], errno: %d, %m", path, errno) ||
        !OR_LOG(fstat(source.get(), &status) == 0, "failed to fstat %s, errno %d, %m", path, errno)) {
        return false;
    }
    const bool canBeNamed = isPathComponent(package.name);
    const Answer<CacheVolumes> listed = cacheVolumes(W_OK);
    copies.areVolumesListed = listed.isKnown();
    CacheVolumes volumes = listed.valueOr({});
    copies.missed = std::move(volumes.unusable);
    for (const QORVVOLInfo& volume : volumes.usable) {
        auto copy = canBeNamed && std::cmp_greater(volume.freeBytes, status.st_size)
                        ? copyInto(volume.mountPath, package, source.get(), status.st_size)
                        : std::nullopt;
        if (copy) {
            copies.made.push_back(std::move(*copy));
        } else {
            copies.missed.push_back(Path::join(volume.mountPath, kCacheFolder));
        }
    }
    return true;
}

// The store has the backup, so the run succeeds; but a restore that finds no network finds only the older one here.
void keepCopies(Copies& copies, const std::string& name) {
    for (CachedCopy& copy : copies.made) {
        if (!copy.keepAs(name)) {
            copies.missed.push_back(copy.folderPath());
        }
    }
    if (!copies.areVolumesListed) {
        LOG_ERROR("WARN: the volumes could not be listed: no cached copy of this backup was written");
        noteInStatus("the volumes could not be listed: their cached copies are the previous ones");
    } else if (!copies.missed.empty()) {
        const std::string folders = join(copies.missed, ", ");
        LOG_ERROR("WARN: no copy of this backup could be written to [%s]: the copies there are the previous ones",
                  folders.c_str());
        noteInStatus("the cached copies in " + folders + " are the previous ones");
    }
}

AutoBackupError check_md5_consistency(ConfigCloudHelper& client, const Package& package, const Headers& headers) {
    HeadMeta stored;
    ConfigCloudHelperError error = kCloudOk;
    if (!OR_LOG(client.Head(package.name, headers, stored, error), "failed to head after upload config")) {
        return kAutoBackupCloudFailed;
    }
    std::string md5;
    const bool isSame =
        OR_LOG(Common::getFileMD5Hex(package.path, md5), "failed to get checksum of %s, errno %d, %m",
               package.path.c_str(), errno) &&
        OR_LOG(md5 == stored.hash, "Error: local checksum [%s] and remote checksum [%s] are not consistent",
               md5.c_str(), stored.hash.c_str());
    return isSame ? kAutoBackupOk : kAutoBackupFailed;
}

// Names what stays in the store, but only so many of them: the names are the store's to give.
std::string namesOf(const std::vector<std::string>& names) {
    constexpr size_t kLongestList = 3;
    std::vector<std::string> shown(names.begin(), names.begin() + std::min(names.size(), kLongestList));
    std::string text = join(shown, ", ");
    if (names.size() > shown.size()) {
        text += " and " + std::to_string(names.size() - shown.size()) + " more";
    }
    return text;
}

// A new host name or system version gives a new upload name, which leaves the package of the old name behind. What
// cannot be deleted stays in the store, and the run's status says so.
void delete_same_id_version(ConfigCloudHelper& client, const std::string& nameToKeep, const Headers& headers) {
    std::vector<ConfigKfgMeta> objects;
    int count = 0;
    ConfigCloudHelperError error = kCloudOk;
    std::string installId;
    if (!OR_LOG(client.List(headers, objects, count, error), "WARN: delete_same_id_version fail when List") ||
        !OR_LOG(Common::getInstallId(installId), "WARN: delete_same_id_version cannot get installation id")) {
        noteInStatus("the cloud store's older backups of this appliance could not be listed: any there are stay");
        return;
    }
    std::vector<std::string> kept;
    for (const ConfigKfgMeta& object : objects) {
        std::map<std::string, std::string> info;
        if (!Common::getInfoFromKfgName(object.name, info)) {
            LOG_ERROR("WARN: delete_same_id_version cannot extract kfg info");
            continue;
        }
        const bool isObsolete = info.contains("id") && info.at("id") == installId && object.name != nameToKeep;
        if (isObsolete && !client.Delete(object.name, headers, error)) {
            LOG_ERROR("WARN, delete_same_id_version fail when Delete");
            kept.push_back(object.name);
        }
    }
    if (!kept.empty()) {
        noteInStatus("the cloud store's older backups " + namesOf(kept) + " could not be deleted and stay");
    }
}

bool upload_to_cloud(const Package& package, const std::string& encType) {
    const auto account = OnlineAccount::read(ConfigAutoBackup::_setError);
    if (!account) {
        return false;
    }
    const Headers headers = account->storeHeaders();
    Headers uploadHeaders = headers;
    uploadHeaders["enc-type"] = encType;

    ConfigCloudHelper client;
    if (ConfigCloudHelperError error = kCloudOk; !client.Upload(package.name, package.path, uploadHeaders, error)) {
        LOG_ERROR("failed to upload to cloud");
        ConfigAutoBackup::_setError(kAutoBackupCloudFailed);
        return false;
    }
    if (const AutoBackupError error = check_md5_consistency(client, package, headers)) {
        LOG_ERROR("Error: check_md5_consistency failed");
        ConfigAutoBackup::_setError(error);
        return false;
    }
    delete_same_id_version(client, package.name, headers);
    return true;
}

bool noteUploaded() {
    OptionMap settings;
    return OR_LOG(ConfigAutoBackup::getConfigOpt(settings), "failed to get config optionMap") &&
           OR_LOG(settings.optSet(setting::kLastCloudContent, settings.optString(setting::kLastLocalContent, "")),
                  "failed to set cloud content") &&
           OR_LOG(watchSpace(settings.optSectionSave()), "failed to save config option map after update cloud content");
}

}  // namespace

bool ConfigAutoBackup::_cloudBackup() {
    // Loaded once: the package must carry the very keys that its data key was sealed to, whatever enable() does
    // meanwhile.
    LocalKeyConfig keys;
    if (!OR_LOG(keys.loadAndCheckValid(), "failed to get key config")) {
        return false;
    }
    const ScopedTempFile encrypted = newRunFile(".kfg.enc");
    std::string sealedKey;
    if (!isCreated(encrypted) ||
        !OR_LOG(_encryptKfg(kLocalBackup, encrypted.getPath(), sealedKey, keys), "failed to encypt kfg file") ||
        !_wrapPrivateKey(keys)) {
        return false;
    }
    const ScopedTempFile tar = newRunFile(".tar");
    Package package{.path = tar.getPath()};
    Copies copies;
    if (!isCreated(tar) ||
        !OR_LOG(_tarForUpload(encrypted.getPath(), package.path, sealedKey, keys),
                "failed to tar kfg and corresponding files") ||
        !OR_LOG(Common::getKfgName(package.name), "failed to get upload kfg name, errno %d, %m", errno) ||
        !OR_LOG(saveToVolumes(package, copies), "failed to save tar to volume") ||
        !OR_LOG(upload_to_cloud(package, keys.enc_type), "failed to upload_to_cloud")) {
        return false;
    }
    keepCopies(copies, package.name);
    return noteUploaded();
}

bool ConfigAutoBackup::_encryptKfg(const std::string& src, const std::string& dst, std::string& sealedKey,
                                   const LocalKeyConfig& keys) {
    std::string dataKey;
    return OR_LOG(ConfigCrypt::getRandomByte(ConfigCrypt::kKeySize, dataKey), "failed to get data key") &&
           OR_LOG(watchSpace(ConfigCrypt::FileStreamEncrypt(dst, src, dataKey)), "failed to stream encrypt kfg") &&
           OR_LOG(ConfigCrypt::BoxSeal(dataKey, keys.pubKey, sealedKey), "failed to boxseal datakey");
}

bool ConfigAutoBackup::_tarForUpload(const std::string& encPath, const std::string& tarPath,
                                     const std::string& sealedKey, const LocalKeyConfig& keys) {
    if (!OR_LOG(access(encPath.c_str(), R_OK) == 0, "failed to access %s, errno %d, %m", encPath.c_str(), errno)) {
        return false;
    }
    auto config = describePackage(sealedKey, keys);
    if (!config) {
        return false;
    }
    const ScopedTempFile configFile = newRunFile(".config");
    const std::string& configPath = configFile.getPath();
    return OR_LOG(watchSpace(configFile.isValid()), "failed to create cloud config temp file, errno %d, %m", errno) &&
           OR_LOG(watchSpace(config->save(configPath)), "failed to save config to %s", configPath.c_str()) &&
           OR_LOG(watchProgramSpace(runTar(tarPath, encPath, configPath)), "failed to tar file to [%s], errno %d, %m",
                  tarPath.c_str(), errno);
}
