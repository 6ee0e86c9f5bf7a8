#include <sys/stat.h>

#include <cerrno>

#include <qorv/path.h>

#include <qorvconf-backup/auto_backup_restore.h>
#include <qorvconf-backup/crypt.h>
#include <qorvconf-backup/utility.h>

#include "config_autobackup_common.h"
#include "util/backup_path.h"
#include "util/file.h"
#include "util/log.h"

using namespace confbkp;

namespace {

using Common = ConfigAutoBackupCommon;
using Config = Common::CloudKfgConfig;

bool failWith(AutoBackupError code) {
    ConfigAutoBackup_Restore::_setError(code);
    return false;
}

// The overhead of a sealed box, which the data key travels in.
constexpr size_t kSealOverhead = 48;
constexpr size_t kHashSize = 32;

bool isDamaged(const char* what) {
    LOG_ERROR("Error: the package is damaged: %s", what);
    return failWith(kAutoBackupUnknownFormat);
}

// What is missing or of the wrong size here is damage, which a wrong password, key or account must not be blamed
// for, and which no request should be made for. The wrapped private key and the salt serve the password alone.
bool isComplete(const Config& config, bool byPassword) {
    if (config.format_version != kPackageFormat) {
        LOG_ERROR("Error: the cloud config has format_version [%d], which this system does not know",
                  config.format_version);
        return failWith(config.format_version > kPackageFormat ? kAutoBackupNewerFormat : kAutoBackupUnknownFormat);
    }
    const bool isManual = config.enc_type == kMethodManual;
    const bool hasHashes = config.pwd_hash.size() == kHashSize && config.prikey_hash.size() == kHashSize;
    if (isManual && !hasHashes) {
        LOG_ERROR("Error: the cloud config of method manual lacks pwd_hash or prikey_hash");
        return failWith(kAutoBackupUnknownFormat);
    }
    return (isManual || config.enc_type == kMethodAuto || isDamaged("its enc_type is neither auto nor manual")) &&
           (config.datakey.size() == ConfigCrypt::kKeySize + kSealOverhead || isDamaged("its datakey is missing")) &&
           (config.pubKey.size() == ConfigCrypt::kKeySize || isDamaged("its pubKey is missing")) &&
           (!byPassword || !config.prikey.empty() || isDamaged("its prikey is missing")) &&
           (!byPassword || config.salt.size() == ConfigCrypt::kSaltSize || isDamaged("its salt is missing"));
}

// A package without its key information or its backup, or with key information that cannot be read, is damaged.
bool loadConfig(const std::string& dir, Config& config, bool byPassword) {
    const BackupEntry file = findInBackup(dir, kPackagedKeys);
    return (OR_LOG(file.isFile() && config.load(file.path), "failed to load cloud config") ||
            failWith(kAutoBackupUnknownFormat)) &&
           isComplete(config, byPassword) &&
           (findInBackup(dir, kPackagedBackup).isFile() || isDamaged("it holds no kfg"));
}

// The key that opens the box of the private key. A wrong password shows here, before any request is made.
bool stretchSecret(const Config& config, const std::string& password, std::string& key) {
    const bool isManual = config.enc_type == kMethodManual;
    if (!ConfigCrypt::Argon2KeyStretch(isManual ? password : config.install_id, config.salt, key)) {
        LOG_ERROR("Failed to key stretch");
        return false;
    }
    if (!isManual) {
        return true;
    }
    std::string hash;
    return OR_LOG(ConfigCrypt::Sha256Hash(key, hash), "Failed to hash stretch key") &&
           (OR_LOG(hash == config.pwd_hash, "WARN: incorrect password") || failWith(kAutoBackupWrongPassword));
}

// The service wraps a key for one account, together with that account's id. The password or the installation id is
// right by now, so a box that does not open is damage.
bool openPrivateKey(const OnlineAccount& account, const std::string& packed, const std::string& key,
                    std::string& privateKey) {
    std::string accountId;
    std::string nonce;
    std::string box;
    if (!OR_LOG(Common::unpackPrivateKey(packed, accountId, nonce, box), "failed to unpack key")) {
        return isDamaged("its prikey does not unwrap to a private key");
    }
    if (accountId != account.id()) {
        LOG_ERROR("Error: the package was made under another online account than this appliance's");
        return failWith(kAutoBackupInvalidKey);
    }
    return OR_LOG(ConfigCrypt::SecretboxEasyOpen(box, key, nonce, privateKey), "failed to decrypt private key") ||
           isDamaged("its private key does not open");
}

// Only the end of the stream proves it whole, so nothing reaches outPath until then. The private key is proven by
// now, by its hash or by its box, so what does not open with it is damage.
bool decryptBackup(const std::string& dir, const std::string& outPath, const Config& config,
                   const std::string& privateKey) {
    std::string dataKey;
    if (!ConfigCrypt::BoxSealOpen(config.datakey, config.pubKey, privateKey, dataKey)) {
        LOG_ERROR("failed to decrypt datakey");
        return isDamaged("its datakey does not open");
    }
    const BackupEntry encrypted = findInBackup(dir, kPackagedBackup);
    errno = 0;
    StagedFile plain(outPath, kSecretFile);
    if (encrypted.isFile() && plain && ConfigCrypt::FileStreamDecrypt(plain.path(), encrypted.path, dataKey) &&
        plain.commit()) {
        return true;
    }
    const int reason = encrypted.isFile() ? errno : EBADMSG;
    LOG_ERROR("failed to decrypt kfg");
    if (reason == EBADMSG) {
        return isDamaged("its kfg is cut short or altered");
    }
    return reason == ENOSPC && failWith(kAutoBackupNoSpace);
}

void configure(ConfigCloudHelper& client, long connTimeout, const RetryWrapper& retry) {
    client.setConnTimeout(connTimeout);
    client.setRetryHook(retry);
}

}  // namespace

AutoBackupError ConfigAutoBackup_Restore::_err = kAutoBackupFailed;

AutoBackupError ConfigAutoBackup_Restore::getError() {
    return _err;
}

void ConfigAutoBackup_Restore::_setError(AutoBackupError code) {
    _err = code;
}

bool ConfigAutoBackup_Restore::findVolumeKfgCache(const std::string& name, const std::string& md5,
                                                  std::string& path) try {
    path.clear();
    if (!isPathComponent(name)) {
        return true;
    }
    for (const QORVVOLInfo& volume : cacheVolumes(R_OK).valueOr({}).usable) {
        const BackupEntry copy = findInBackup(volume.mountPath, QORV::Backup::Path::join(kCacheFolder, name));
        std::string md5OfCopy;
        if (copy.isFile() &&
            OR_LOG(Common::getFileMD5Hex(copy.path, md5OfCopy), "WARN: failed to get checksum of %s",
                   copy.path.c_str()) &&
            md5OfCopy == md5) {
            path = copy.path;
            break;
        }
    }
    return true;
} catch (...) {
    return failOnException(true);
}

bool ConfigAutoBackup_Restore::downloadFile(const std::string& name, const std::string& localPath,
                                            const long& connTimeout, const RetryWrapper& retry) try {
    const auto account = OnlineAccount::read(_setError);
    if (!account) {
        return false;
    }
    ConfigCloudHelper client;
    configure(client, connTimeout, retry);
    StagedFile file(localPath, kSecretFile);
    ConfigCloudHelperError error = kCloudOk;
    if (!file || !client.Download(name, file.path(), account->storeHeaders(), error) || !file.commit()) {
        const bool isFull = errno == ENOSPC;
        LOG_ERROR("failed to download config to %s, errno %d, %m", localPath.c_str(), errno);
        return failWith(isFull ? kAutoBackupNoSpace : kAutoBackupCloudFailed);
    }
    return true;
} catch (...) {
    return failOnException(false);
}

bool ConfigAutoBackup_Restore::untarFile(const std::string& tarFile, const std::string& dir) {
    struct stat status {};
    if (!OR_LOG(access(tarFile.c_str(), R_OK) == 0, "failed to access %s, errno %d, %m", tarFile.c_str(), errno) ||
        !OR_LOG(stat(dir.c_str(), &status) == 0, "failed to stat %s, errno %d, %m", dir.c_str(), errno) ||
        !OR_LOG(S_ISDIR(status.st_mode), "Error: %s should be directory", dir.c_str())) {
        return false;
    }
    errno = 0;
    // The run writes a plain archive of two small members; a compressed one could unpack to far more.
    const Unpacked unpacked = unpackArchive(tarFile, dir, {.mayBeCompressed = false});
    if (unpacked != Unpacked::Done) {
        LOG_ERROR("failed to untar %s to %s, errno %d, %m", tarFile.c_str(), dir.c_str(), errno);
        const bool isFull = unpacked == Unpacked::NoSpace || (unpacked != Unpacked::TooLarge && ranOutOfSpace(dir));
        if (isFull) {
            return failWith(kAutoBackupNoSpace);
        }
        // What is no archive, or more than any package holds, is no package of ours; anything else is this system's.
        const bool isNoPackage = unpacked == Unpacked::NotAnArchive || unpacked == Unpacked::TooLarge;
        return failWith(isNoPackage ? kAutoBackupUnknownFormat : kAutoBackupFailed);
    }
    return true;
}

bool ConfigAutoBackup_Restore::_kmsDecrypt(const std::string& wrapped, const long& connTimeout,
                                           const RetryWrapper& retry, std::string& out) {
    const auto account = OnlineAccount::read(_setError);
    if (!account) {
        return false;
    }
    ConfigCloudHelper client;
    configure(client, connTimeout, retry);
    ConfigCloudHelperError error = kCloudOk;
    if (account->unwrapKey(client, wrapped, out, error)) {
        return true;
    }
    // The service refuses a key that it wrapped for another account, and a token that it does not take; the store
    // tells the two apart, since it takes the same token.
    if (error == kCloudRefused && account->isKnownToStore(client)) {
        LOG_ERROR(
            "Error: the key service does not unwrap the package's key for this online account: the package was "
            "made under another one, or its prikey is damaged");
        return failWith(kAutoBackupInvalidKey);
    }
    return failWith(kAutoBackupCloudFailed);
}

bool ConfigAutoBackup_Restore::decryptKfgByPassword(const std::string& dir, const std::string& outPath,
                                                    const std::string& password, const long& connTimeout,
                                                    const RetryWrapper& retry) try {
    Config config;
    std::string key;
    std::string packed;
    std::string privateKey;
    if (!loadConfig(dir, config, true) || !stretchSecret(config, password, key) ||
        !OR_LOG(_kmsDecrypt(config.prikey, connTimeout, retry, packed), "failed to kms decrypt key")) {
        return false;
    }
    const auto account = OnlineAccount::read(_setError);
    return account && openPrivateKey(*account, packed, key, privateKey) &&
           decryptBackup(dir, outPath, config, privateKey);
} catch (...) {
    return failOnException(false);
}

bool ConfigAutoBackup_Restore::decryptKfgByPrivatekey(const std::string& dir, const std::string& outPath,
                                                      const std::string& keyFile) try {
    Config config;
    if (!loadConfig(dir, config, false)) {
        return false;
    }
    std::string privateKey;
    if (const AutoBackupError error = Common::readKeyFromFile(keyFile, privateKey)) {
        LOG_ERROR("failed to read private key");
        return failWith(error);
    }
    std::string hash;
    if (!OR_LOG(ConfigCrypt::Sha256Hash(privateKey, hash), "failed to get hash of private key")) {
        return false;
    }
    if (hash != config.prikey_hash) {
        LOG_ERROR("Error: private key is invalid");
        return failWith(kAutoBackupInvalidKey);
    }
    return decryptBackup(dir, outPath, config, privateKey);
} catch (...) {
    return failOnException(false);
}
