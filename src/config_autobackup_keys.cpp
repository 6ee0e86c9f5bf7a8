// The appliance's key pair: its file, its making, and its wrapping by the key-management service.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <qorv/session.h>

#include <qorvconf-backup/crypt.h>

#include "config_autobackup.h"
#include "run/lock_file.h"
#include "run/locks.h"
#include "util/file.h"
#include "util/log.h"

using namespace confbkp;
using QORV::Backup::OptionMap;
using QORV::Backup::TimedSession;

using Keys = ConfigAutoBackup::LocalKeyConfig;

// Before the tables below, which this file's order of initialisation fills from them.
const std::string Keys::_PATH = "/etc/config_backup/key_config";
// The section name and the keys below are the format of the file on disk. With one of them
// changed, load would no longer find what earlier runs have stored.
const std::string Keys::_SEC = "key_conf";
const std::string Keys::_ENCTYPE = "enc_type";
const std::string Keys::_PUBKEY = "pubKey";
const std::string Keys::_PRIKEY = "prikey";
const std::string Keys::_PRIKEY_KMS = "priKey_kms";
const std::string Keys::_PRIKEY_HASH = "priKey_hash";
const std::string Keys::_PWD_HASH = "pwd_hash";
const std::string Keys::_SALT = "salt";
const std::string Keys::_INSTALL_ID = "install_id";

namespace {

constexpr char kPrivateKeyFile[] = "privatekey";
constexpr int kPrivateKeySeconds = 3600;

const OptionField<Keys> kTextFields[] = {
    {Keys::_ENCTYPE.c_str(), &Keys::enc_type},
    {Keys::_INSTALL_ID.c_str(), &Keys::install_id},
};

const OptionField<Keys> kByteFields[] = {
    {Keys::_PUBKEY.c_str(), &Keys::pubKey},         {Keys::_PRIKEY.c_str(), &Keys::prikey},
    {Keys::_PRIKEY_KMS.c_str(), &Keys::priKey_kms}, {Keys::_PRIKEY_HASH.c_str(), &Keys::priKey_hash},
    {Keys::_PWD_HASH.c_str(), &Keys::pwd_hash},     {Keys::_SALT.c_str(), &Keys::salt},
};

// The option map keeps a file's mode, so the file is made private before any key goes into it.
bool openKeyFile(OptionMap& options) {
    const FileDescriptor file(open(Keys::_PATH.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, kSecretFile));
    // The mode given to open counts only when the file is created, so fchmod covers one that
    // already exists. Loading is tried before creating, since the section is missing only in a new
    // or empty file.
    return file && fchmod(file.get(), kSecretFile) == 0 &&
           (options.optSectionLoad(Keys::_PATH, Keys::_SEC, -1) ||
            options.optSectionCreate(Keys::_PATH, Keys::_SEC, false));
}

// Sets every field, the empty ones too. forgetWrapping relies on this: a cleared priKey_kms has to
// replace the wrapping that the file still holds.
bool writeKeyFile(const Keys& keys) {
    OptionMap options;
    const auto putText = [&](const auto& field) {
        return OR_LOG(options.optSet(field.key, keys.*field.member), "failed to optSet %s", field.key);
    };
    const auto putBytes = [&](const auto& field) { return setBytes(options, field.key, keys.*field.member); };
    return OR_LOG(openKeyFile(options), "failed to load or create keyconf, errno %d, %m", errno) &&
           std::ranges::all_of(kTextFields, putText) && std::ranges::all_of(kByteFields, putBytes) &&
           OR_LOG(options.optSectionSave(), "failed to save path %s, sec %s", Keys::_PATH.c_str(), Keys::_SEC.c_str());
}

// Fills in salt and prikey, and for the manual method the hashes by which a restore knows the password and the key.
bool sealPrivateKey(Keys& keys, const std::string& privateKey, const std::string& secret) {
    // The secret itself is never the encryption key. It is stretched with a fresh salt, so the
    // same password gives a different key each time keys are made.
    std::string stretched;
    if (!OR_LOG(ConfigCrypt::Argon2SaltGen(keys.salt), "failed to gen salt") ||
        !OR_LOG(ConfigCrypt::Argon2KeyStretch(secret, keys.salt, stretched), "failed to argon2 pwd")) {
        return false;
    }
    // pwd_hash is taken from the stretched password, so checking a typed one means stretching it
    // with the stored salt first. The automatic method leaves both hashes empty, and isValid does
    // not ask for them there.
    if (keys.enc_type == kMethodManual &&
        (!OR_LOG(ConfigCrypt::Sha256Hash(stretched, keys.pwd_hash), "failed to hash pwd") ||
         !OR_LOG(ConfigCrypt::Sha256Hash(privateKey, keys.priKey_hash), "failed to hash private key"))) {
        return false;
    }
    std::string nonce;
    std::string box;
    if (!OR_LOG(ConfigCrypt::SecretboxNonceGen(nonce), "failed to gen nonce") ||
        !OR_LOG(ConfigCrypt::SecretboxEasy(privateKey, stretched, nonce, box), "failed to secretbox easy prikey")) {
        return false;
    }
    // The nonce is needed again for decryption and goes in front of the box. Its fixed size lets
    // unpackPrivateKey find where the box begins once the account id has been cut off.
    keys.prikey = nonce + box;
    return true;
}

// The volume's temporary place is tried first and the default one only if that fails. sessionId is
// set only after the key has been written, so a caller never gets the id of a session without its
// key file.
bool save_temp_prikey(const std::string& privateKey, std::string& sessionId) {
    TimedSession session;
    if (!session.create(TimedSession::TEMP_VOLUME, kPrivateKeySeconds) &&
        !session.create(TimedSession::TEMP_DEFAULT, kPrivateKeySeconds)) {
        LOG_ERROR("failed to create session for private key, errno %d, %m", errno);
        return false;
    }
    const std::string path = QORV::Backup::Path::join(session.getPath(), kPrivateKeyFile);
    if (const AutoBackupError error = ConfigAutoBackupCommon::writeKeyToFile(path, privateKey)) {
        LOG_ERROR("failed to write private key to %s, err[%d]", path.c_str(), error);
        return false;
    }
    sessionId = session.getId();
    return true;
}

// Takes the key file's lock itself, so it is not for callers that already hold it. Having no key
// file is a success, because there is then no wrapping to forget.
bool forgetWrapping() {
    const FileDescriptor lock = lockKeyFile();
    bool exists = false;
    if (!lock || !OR_LOG(Keys::exist(exists), "failed to check key conf exist")) {
        return false;
    }
    if (!exists) {
        return true;
    }
    Keys keys;
    if (!OR_LOG(keys.loadAndCheckValid(), "Error: key config is invlid when deal with different qorvuid")) {
        return false;
    }
    keys.priKey_kms.clear();
    return OR_LOG(keys.save(), "failed to update key config when deal with different qorvuid");
}

bool isLoggedInAs(const std::string& accountId) {
    const auto account = OnlineAccount::read(ConfigAutoBackup::_setError);
    return account && OR_LOG(account->id() == accountId, "the qorv account changed while the key was wrapped");
}

// The user may have made new keys while the service was asked; those stay as they are. Or the user has changed to
// another account, which could never unwrap this.
bool storeWrapping(const Keys& wrapped, const std::string& accountId) {
    // The lock is taken only now, after the key service has answered, so a slow network does not
    // hold up others. The price is that both the account and the keys have to be checked again.
    const FileDescriptor lock = lockKeyFile();
    Keys stored;
    if (!lock || !isLoggedInAs(accountId) ||
        !OR_LOG(stored.loadAndCheckValid(), "failed to check key config before upload")) {
        return false;
    }
    // prikey begins with a fresh nonce and therefore tells two makings apart, even with the same
    // password. When they differ, the wrapping is dropped and the result is still true, since the
    // newer keys get their own in a later run.
    if (stored.prikey != wrapped.prikey) {
        return true;
    }
    stored.priKey_kms = wrapped.priKey_kms;
    return watchSpace(stored.save());
}

// A failure is the key service's, whatever its cause.
bool unwrapsTo(const OnlineAccount& account, const std::string& wrapped, const std::string& packed) {
    ConfigCloudHelper client;
    std::string unwrapped;
    ConfigCloudHelperError error = kCloudOk;
    if (!account.unwrapKey(client, wrapped, unwrapped, error) || unwrapped != packed) {
        ConfigAutoBackup::_setError(kAutoBackupCloudFailed);
        return false;
    }
    return true;
}

}  // namespace

bool Keys::exist(bool& exists) {
    // Only ENOENT means that there is no file. With another errno, for example when a folder on
    // the way may not be searched, exists is false too but so is the result, and exists must not
    // be relied on.
    exists = eaccess(_PATH.c_str(), F_OK) == 0;
    return OR_LOG(exists || errno == ENOENT, "failed to check if keyconf exist, %d, %m", errno);
}

bool Keys::isValid() {
    // priKey_kms is not asked for, because keys are valid before the service has wrapped them. An
    // enc_type other than the two known methods makes the keys invalid.
    const bool canCheckSecrets = !pwd_hash.empty() && !priKey_hash.empty() && !salt.empty();
    return !prikey.empty() && !pubKey.empty() && !install_id.empty() &&
           (enc_type == kMethodAuto || (enc_type == kMethodManual && canCheckSecrets));
}

bool Keys::save() try {
    // This has to be asked before writing, since openKeyFile creates the file. Only a file that
    // this call created is removed after a failure; an older one may still hold the user's keys.
    bool existed = false;
    if (!exist(existed)) {
        return false;
    }
    const bool isSaved = writeKeyFile(*this);
    // A file without keys would fail the account check of every later login.
    if (!isSaved && !existed) {
        // unlink may change errno, which the caller still needs to tell why the writing failed.
        const int reason = errno;
        unlink(_PATH.c_str());
        errno = reason;
    }
    return isSaved;
} catch (...) {
    return failOnException(false);
}

bool Keys::load() try {
    OptionMap options;
    if (!OR_LOG(options.optSectionLoad(_PATH, _SEC, -1), "failed to load key_conf")) {
        return false;
    }
    for (const auto& [key, member] : kTextFields) {
        this->*member = options.optString(key, "");
    }
    return std::ranges::all_of(kByteFields,
                               [&](const auto& field) { return getBytes(options, field.key, this->*field.member); });
} catch (...) {
    return failOnException(false);
}

bool Keys::loadAndCheckValid() {
    return OR_LOG(load(), "failed to load key config") && OR_LOG(isValid(), "key config is not valid");
}

// Each holder makes or stores one set of keys, which takes a second or so; one that holds it far longer is stuck.
FileDescriptor confbkp::lockKeyFile() {
    constexpr auto kLongestWait = std::chrono::seconds(10);
    constexpr double kPauseSeconds = 0.1;
    FileDescriptor lock = run::openLock(kKeyLockName);
    if (!lock || !run::takeWithin(lock, LOCK_EX, kKeyLockName, kLongestWait, kPauseSeconds).isFound()) {
        return {};
    }
    return lock;
}

bool confbkp::dealWithDifferentUid(OptionMap& settings, bool& changed) {
    changed = false;
    _tag_zelm_INFO_ account{};
    if (!ConfigAutoBackupCommon::getZelmInfo(account)) {
        LOG_ERROR("failed to get qorv account when deal with different qorvuid");
        return false;
    }
    // A missing setting reads as empty, so the first account ever noted counts as a change as
    // well.
    changed = settings.optString(setting::kAccountId, "") != account.id;
    // The new id is set before the wrapping is dropped. After false the settings must not be
    // saved: with the new id in them, the next call would see no change and leave the old wrapping
    // in place.
    return !changed || (OR_LOG(settings.optSet(setting::kAccountId, account.id),
                               "failed to optSet when deal with different qorvuid, errno %d, %m", errno) &&
                        forgetWrapping());
}

// The caller holds the key file's lock.
bool ConfigAutoBackup::_generateLocalKeyConfig(const std::string& password, const std::string& encMethod,
                                               std::string& keySessionId) {
    keySessionId.clear();
    // With the automatic method the install id takes the password's place as the secret. That is
    // why _solveInstallIdInconsistency has to make new keys when that id changes.
    const bool isManual = encMethod == kMethodManual;
    LocalKeyConfig keys{.enc_type = encMethod};
    std::string privateKey;
    // The steps depend on each other and stop at the first failure. Nothing is saved before the
    // private key is sealed, and the temporary copy comes last, so it is made only for keys that
    // are in the file.
    return OR_LOG(!isManual || !password.empty(), "Error: no password to generate key config") &&
           OR_LOG(ConfigCrypt::BoxSealKeyPairGen(keys.pubKey, privateKey), "failed to generate key pair, errno %d, %m",
                  errno) &&
           OR_LOG(ConfigAutoBackupCommon::getInstallId(keys.install_id),
                  "failed to get install id when generate local key config") &&
           sealPrivateKey(keys, privateKey, isManual ? password : keys.install_id) &&
           OR_LOG(watchSpace(keys.save()), "failed to save key conf") &&
           OR_LOG(!isManual || save_temp_prikey(privateKey, keySessionId), "failed to save temp private key");
}

bool ConfigAutoBackup::_solveInstallIdInconsistency() {
    const FileDescriptor lock = lockKeyFile();
    std::string installId;
    LocalKeyConfig keys;
    if (!lock ||
        !OR_LOG(ConfigAutoBackupCommon::getInstallId(installId),
                "failed to get installation id when solve inconsistency") ||
        !OR_LOG(keys.loadAndCheckValid(), "failed to load valid key config")) {
        return false;
    }
    if (keys.install_id == installId) {
        return true;
    }
    // The stored private key is sealed with the old install id, so a new pair is made with the
    // present one. The new record has no wrapping, and the next _wrapPrivateKey asks the service
    // again. The lock that _generateLocalKeyConfig requires is already held here.
    if (keys.enc_type == kMethodAuto) {
        std::string noSession;
        return OR_LOG(_generateLocalKeyConfig("", kMethodAuto, noSession),
                      "failed to update key config when installation id is different");
    }
    // With the manual method the password seals the key, so the id can be replaced alone. The
    // salt, the hashes and the wrapping all remain valid.
    keys.install_id = installId;
    return OR_LOG(watchSpace(keys.save()), "failed to save key config after update id");
}

// Fills in priKey_kms, unless an earlier run did. A wrapping that does not give the key back would go into packages
// that no password opens, so it is unwrapped once before it counts.
bool ConfigAutoBackup::_wrapPrivateKey(LocalKeyConfig& keys) {
    // A stored wrapping can be taken as the present account's because dealWithDifferentUid clears
    // it when the account changes. It therefore has to run before this.
    if (!keys.priKey_kms.empty()) {
        return true;
    }
    const auto account = OnlineAccount::read(_setError);
    if (!account) {
        return false;
    }
    const std::string packed = ConfigAutoBackupCommon::packPrivateKey(account->id(), keys.prikey);
    std::string wrapped;
    if (!OR_LOG(_kmsEncrypt(packed, wrapped), "failed to kms ecnrypt prikey enc") ||
        !OR_LOG(unwrapsTo(*account, wrapped, packed), "Error: the wrapped key does not unwrap to the key")) {
        return false;
    }
    keys.priKey_kms = wrapped;
    return OR_LOG(storeWrapping(keys, account->id()), "failed to save key config after kms");
}

bool ConfigAutoBackup::_kmsEncrypt(const std::string& plain, std::string& wrapped) {
    const auto account = OnlineAccount::read(_setError);
    std::string text;
    // The packed key contains raw bytes, which a JSON string cannot carry. unwrapKey undoes this
    // encoding.
    if (!account || !OR_LOG(ConfigCrypt::base64Encode(plain, text), "failed to base64encode priKey encryption")) {
        return false;
    }
    ConfigCloudHelper client;
    ConfigCloudHelperError error = kCloudOk;
    if (!account->askKeyService(client, OnlineAccount::KeyRequest::Wrap, text, wrapped, error)) {
        // The client's own error is not passed on; a failed request is reported as a cloud
        // failure. A missing account has been reported by read already.
        _setError(kAutoBackupCloudFailed);
        return false;
    }
    return true;
}
