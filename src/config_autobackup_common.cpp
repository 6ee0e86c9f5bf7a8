/*
 * Turns what identifies the appliance and its keys into the forms that a backup stores: an option
 * file of package keys, a package name of key and value pairs, and a packed private key. Names are
 * built from the install id, the serial number and the system facts gathered here, and are read
 * back by splitting at the same separator. OnlineAccount holds one reading of the signed-in
 * account and makes the store's headers and the key service's requests from it. Failures are
 * logged and returned as a value, and many methods have a function try block that turns an
 * exception into that value too.
 */
#include "config_autobackup_common.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <qorv/path.h>
#include <qorv/system.h>

#include <qorvconf-backup/backup.h>
#include <qorvconf-backup/crypt.h>
#include <qorvconf-backup/utility.h>

#include "confbkp_handle.h"
#include "util/file.h"
#include "util/log.h"
#include "util/root_rights.h"
#include "util/system.h"

using namespace confbkp;
using QORV::Backup::OptionMap;

namespace {

using Config = ConfigAutoBackupCommon::CloudKfgConfig;
using Facts = ConfigAutoBackupCommon::HVNInfo;

// One separator serves both package names and packed private keys. Neither format escapes it, so a
// value in a name, or the account id in front of a key, must not contain it.
constexpr char kSeparator = '@';

constexpr char kKeysSection[] = "keys";
constexpr char kFormatVersionKey[] = "format_version";
constexpr char kKfgVersionKey[] = "kfg_version";

// One table serves save and load, so a row added here is both written and read. Renaming a key
// makes load find nothing under it in files saved earlier and fill in an empty text.
constexpr OptionField<Config> kTextFields[] = {
    {"install_id", &Config::install_id},
    {"enc_type", &Config::enc_type},
    {"serial_number", &Config::serial_number},
    {"host_name", &Config::host_name},
    {"os_name", &Config::os_name},
    {"model", &Config::model},
    {"build_number", &Config::build_number},
    {"major_version", &Config::major_version},
    {"minor_version", &Config::minor_version},
    {"small_fixnumber", &Config::small_fixnumber},
};

constexpr OptionField<Config> kByteFields[] = {
    {"datakey", &Config::datakey},         {"pubKey", &Config::pubKey},     {"prikey", &Config::prikey},
    {"prikey_hash", &Config::prikey_hash}, {"pwd_hash", &Config::pwd_hash}, {"salt", &Config::salt},
};

constexpr struct {
    const char* path;
    const char* key;
    size_t size;
    std::string Facts::*member;
} kFactSources[] = {
    {kDefaultSettings, "upnpmodelname", 128, &Facts::model},
    {kVersionFile, "buildnumber", 64, &Facts::build_number},
    {kVersionFile, "majorversion", 16, &Facts::major_version},
    {kVersionFile, "minorversion", 16, &Facts::minor_version},
    {kVersionFile, "smallfixnumber", 16, &Facts::small_fixnumber},
};

}  // namespace

Config::CloudKfgConfig() = default;

bool Config::save(const std::string& path) try {
    OptionMap options;
    const auto set = [&](const char* key, const auto& value) {
        return OR_LOG(options.optSet(key, value), "failed to set opt %s", key);
    };
    const auto putText = [&](const auto& field) { return set(field.key, this->*field.member); };
    const auto putBytes = [&](const auto& field) { return setBytes(options, field.key, this->*field.member); };
    // Everything is set in memory first and the export comes last. The chain stops at the first
    // failure, so a value that cannot be set or encoded means that nothing is exported to path.
    return std::ranges::all_of(kTextFields, putText) && set(kFormatVersionKey, format_version) &&
           set(kKfgVersionKey, kfg_version) && std::ranges::all_of(kByteFields, putBytes) &&
           OR_LOG(options.optSectionExport(path, kKeysSection, true),
                  "failed to save cloud config to %s, section %s, errno %d, %m", path.c_str(), kKeysSection, errno);
} catch (...) {
    return failOnException(false);
}

bool Config::load(const std::string& path) try {
    OptionMap options;
    if (!options.optSectionLoad(path, kKeysSection, -1)) {
        LOG_ERROR("failed to load option map %s, errno %d, %m", path.c_str(), errno);
        return false;
    }
    // An absent text becomes empty and an absent number below becomes 0, and neither is a failure.
    // A true result therefore proves that the section was read, not that it was complete.
    for (const auto& [key, member] : kTextFields) {
        this->*member = options.optString(key, "");
    }
    format_version = options.optInt(kFormatVersionKey, 0);
    kfg_version = options.optInt(kKfgVersionKey, 0);
    return std::ranges::all_of(kByteFields,
                               [&](const auto& field) { return getBytes(options, field.key, this->*field.member); });
} catch (...) {
    return failOnException(false);
}

// Builds a name that begins like id@A1@ho@nas, with the pairs in a fixed order, so the same facts
// give the same name. The caller's name is assigned only after every pair was accepted.
bool ConfigAutoBackupCommon::getKfgName(std::string& name) try {
    std::string installId;
    std::string serial;
    HVNInfo facts;
    if (!OR_LOG(getInstallId(installId), "failed to get install id") ||
        !OR_LOG(getSerailNumber(serial), "failed to get serial number") ||
        !OR_LOG(getHVNInfo(facts), "failed to get hvn info")) {
        return false;
    }
    const std::pair<const char*, std::string> pairs[] = {
        {"id", installId},
        {"ho", facts.host_name},
        {"sn", serial},
        {"mo", facts.model},
        {"vr",
         facts.major_version + '.' + facts.minor_version + '.' + facts.small_fixnumber + '-' + facts.build_number},
        {"os", facts.os_name},
        {"dv", std::to_string(kFormatVersion)},
    };
    std::stringstream text;
    for (const auto& [key, value] : pairs) {
        if (!add_info_in_kfg_name(key, value, text)) {
            return false;
        }
    }
    name = text.str();
    return true;
} catch (...) {
    return failOnException(false);
}

// Appends one pair, with a separator in front unless the stream is empty: id@A1 becomes
// id@A1@ho@nas. Only the value is searched for the separator, so the caller has to pick keys that
// are free of it.
bool ConfigAutoBackupCommon::add_info_in_kfg_name(const std::string& key, const std::string& value,
                                                  std::stringstream& name) try {
    if (value.find(kSeparator) != std::string::npos) {
        LOG_ERROR("Error: key:%s, value:%s cannot contain @", key.c_str(), value.c_str());
        return false;
    }
    if (!name.view().empty()) {
        // A stringstream constructed with a text starts writing at its beginning. Moving to the
        // end first keeps the pair from overwriting what such a stream already holds.
        name.seekp(0, std::ios::end) << kSeparator;
    }
    return static_cast<bool>(name << key << kSeparator << value);
} catch (...) {
    return failOnException(false);
}

bool ConfigAutoBackupCommon::getInfoFromKfgName(const std::string& name, std::map<std::string, std::string>& info) try {
    info.clear();
    const std::vector<std::string> pieces = split(name, kSeparator);
    // Keys and values alternate, so a whole name has an even number of pieces. id@A1@ho gives
    // three and is refused, which also keeps pieces[i + 1] below within range.
    if (pieces.size() % 2 != 0) {
        LOG_ERROR("Error: wrong format of kfg name: %s", name.c_str());
        return false;
    }
    for (size_t i = 0; i < pieces.size(); i += 2) {
        info.emplace(pieces[i], pieces[i + 1]);
    }
    return true;
} catch (...) {
    return failOnException(false);
}

// unpackPrivateKey cuts at the first separator, so the blob may contain that byte but the id may
// not. It also expects the blob to begin with the nonce.
std::string ConfigAutoBackupCommon::packPrivateKey(const std::string& accountId, const std::string& blob) try {
    return accountId + kSeparator + blob;
} catch (...) {
    return failOnException("");
}

bool ConfigAutoBackupCommon::unpackPrivateKey(const std::string& packed, std::string& accountId, std::string& nonce,
                                              std::string& cipher) try {
    accountId.clear();
    nonce.clear();
    cipher.clear();
    const size_t idSize = packed.find(kSeparator);
    // For an id of 4 characters and a nonce of, say, 24 bytes this is 4 + 1 + 24 = 29, and at
    // least 30 bytes are needed, since the cipher may not be empty. Without a separator idSize is
    // npos and the unsigned sum wraps round, but the npos check comes first and the sum is then
    // not used.
    const size_t cipherAt = idSize + 1 + ConfigCrypt::kNonceSize;
    if (!OR_LOG(idSize != std::string::npos, "cannot find qorvuid end marker") ||
        !OR_LOG(packed.size() > cipherAt, "packedPrivateKey has invalid length %zu", packed.size())) {
        return false;
    }
    accountId = packed.substr(0, idSize);
    nonce = packed.substr(idSize + 1, ConfigCrypt::kNonceSize);
    cipher = packed.substr(cipherAt);
    return true;
} catch (...) {
    return failOnException(false);
}

AutoBackupError ConfigAutoBackupCommon::writeKeyToFile(const std::string& path, const std::string& key) try {
    if (key.size() != ConfigCrypt::kKeySize) {
        LOG_ERROR("invalid private key format to write file");
        return kAutoBackupInvalidKey;
    }
    StagedFile file(path, kSecretFile);
    const bool isWritten =
        OR_LOG(file, "failed to fopen %s, errno %d, %m", path.c_str(), errno) &&
        OR_LOG(writeAll(file.fd(), key) && file.commit(), "failed to write key to file, errno %d, %m", errno);
    return isWritten ? kAutoBackupOk : kAutoBackupFailed;
} catch (...) {
    return failOnException(kAutoBackupFailed);
}

AutoBackupError ConfigAutoBackupCommon::readKeyFromFile(const std::string& path, std::string& key) try {
    // Without O_NONBLOCK, opening a named pipe would wait until some program opens it for writing.
    // With it the open returns at once, and the size check below turns such a file away.
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!OR_LOG(file, "failed to fopen %s, errno %d, %m", path.c_str(), errno) ||
        !OR_LOG(fstat(file.get(), &status) == 0, "failed to fstat %s, errno %d, %m", path.c_str(), errno)) {
        return kAutoBackupFailed;
    }
    if (status.st_size != ConfigCrypt::kKeySize) {
        LOG_ERROR("invalid private key format to read");
        return kAutoBackupInvalidKey;
    }
    const auto bytes = readUpTo(file.get(), ConfigCrypt::kKeySize);
    if (!bytes || bytes->size() != ConfigCrypt::kKeySize) {
        LOG_ERROR("failed to read content of %s, errno %d, %m", path.c_str(), errno);
        return kAutoBackupFailed;
    }
    key = *bytes;
    return kAutoBackupOk;
} catch (...) {
    return failOnException(kAutoBackupFailed);
}

bool ConfigAutoBackupCommon::getZelmInfo(_tag_zelm_INFO_& info) {
    const Rights callers = becomeRoot();
    const bool isRead =
        OR_LOG(QORVZELMAccountGet(&info) >= 0, "WARN: cannot get qorv account info, code = %d", QORVZELMErrGet());
    // returnTo stands first so that the caller's rights are given back even when the account could
    // not be read. With the operands swapped, a failed read would skip that call.
    return returnTo(callers) && isRead;
}

bool ConfigAutoBackupCommon::getHVNInfo(HVNInfo& info) try {
    HVNInfo facts;
    for (const auto& source : kFactSources) {
        const Answer<std::string> fact = readSetting(source.path, source.key, source.size);
        if (fact.isUnknown()) {
            LOG_ERROR("Get %s Fail[0x%04X %s:%d]", source.key, PLATFORM_ERROR);
            return false;
        }
        facts.*source.member = fact.valueOr("");
    }
    char hostName[kHostnameSize] = "";
    if (QORVLnxGetHostname(hostName) < 0) {
        LOG_ERROR("Failed to QORVLnxGetHostname(), qorverr=[0x%04X]", BRIKCErrGet());
        return false;
    }
    facts.host_name = hostName;
    facts.os_name = QORV::Backup::ConfbkpOSNameGet();
    info = std::move(facts);
    return true;
} catch (...) {
    return failOnException(false);
}

bool ConfigAutoBackupCommon::getInstallId(std::string& id) try {
    char text[kInstallIdSize] = "";
    if (QORVInstallIdGet(text, sizeof text) < 0) {
        LOG_ERROR("Faild to get install id, errno %d, %m", errno);
        return false;
    }
    id = text;
    return true;
} catch (...) {
    return failOnException(false);
}

bool ConfigAutoBackupCommon::getSerailNumber(std::string& serial) try {
    serial.clear();
    char text[kSerialNumberSize] = "";
    if (BRIKGetSerialNumber(text, sizeof text) < 0) {
        LOG_ERROR("falied to get serial number");
        return false;
    }
    serial = text;
    return OR_LOG(!serial.empty(), "Error: Empty serial number");
} catch (...) {
    return failOnException(false);
}

bool ConfigAutoBackupCommon::getLocalTimeString(long seconds, std::string& text) try {
    // localtime_r need not look at the time zone settings again by itself. Without this call a
    // long-running process could go on formatting in the zone it started with.
    tzset();
    std::tm local{};
    if (!localtime_r(&seconds, &local)) {
        LOG_ERROR("failed to get locale time info in getLocalTimeString");
        return false;
    }
    char formatted[32];
    text.assign(formatted, std::strftime(formatted, sizeof formatted, "%Y/%m/%d %H:%M:%S", &local));
    return true;
} catch (...) {
    return failOnException(false);
}

bool ConfigAutoBackupCommon::getFileMD5Hex(const std::string& path, std::string& hex) try {
    hex.clear();
    std::string digest;
    if (!ConfigChecksum::getFileMD5(path, digest)) {
        LOG_ERROR("failed to get MD5 of %s, errno %d, %m", path.c_str(), errno);
        return false;
    }
    // The unsigned type matters: as a signed char, a byte of 0x80 or more would be negative and
    // index before the digits. The byte 0xA7 gives a from its upper four bits and 7 from its lower
    // four.
    for (const unsigned char byte : digest) {
        constexpr char kDigits[] = "0123456789abcdef";
        hex += {kDigits[byte >> 4], kDigits[byte & 0xF]};
    }
    return true;
} catch (...) {
    return failOnException(false);
}

bool ConfigAutoBackupCommon::getMonotonicNsec(long long& nanoseconds) {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        LOG_ERROR("failed to get clock_gettime, errno: %d, %m", errno);
        return false;
    }
    // The long long factor keeps the product from overflowing where time_t has only 32 bits. 5
    // seconds and 20 nanoseconds give 5000000020.
    nanoseconds = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
    return true;
}

namespace confbkp {

Answer<CacheVolumes> cacheVolumes(int access) {
    CacheVolumes found;
    // The platform gives NULL both for no volume and for a failure, which only its error tells apart.
    BRIKCErrSetEx(0, __FILE__, __LINE__);
    const VolumeList volumes(QORVMountVolAllEnum(nullptr, kLocationInternal, kAnyVolume));
    if (!volumes && BRIKCErrGet() != 0) {
        LOG_PLATFORM_ERROR("QORVMountVolAllEnum() failed");
        return Answer<CacheVolumes>::unknown();
    }
    for (const auto* volume = volumes.get(); volume; volume = volume->pNext) {
        const char* path = volume->info.mountPath;
        // A volume whose path refuses the access is not asked about and counts as not mounted. A
        // failed query is logged and also puts the volume among the unusable ones, while the rest
        // are still examined.
        const int mounted = ::access(path, access) == 0 ? QORVIBlPathMounted(path) : 0;
        if (mounted < 0) {
            LOG_PLATFORM_ERROR("QORVIBlPathMounted(%s) failed", path);
        }
        if (mounted == 1) {
            found.usable.push_back(volume->info);
        } else {
            found.unusable.push_back(QORV::Backup::Path::join(path, kCacheFolder));
        }
    }
    return Answer<CacheVolumes>::found(std::move(found));
}

// Has to be called straight after the failed step, because errno is looked at first and a call in
// between may change it. The platform is asked only when errno is not ENOSPC.
bool ranOutOfSpace(const std::string& folder) {
    return errno == ENOSPC || QORVBkpHasEnoughSpace(folder.c_str(), 0) != 0;
}

bool setBytes(OptionMap& options, const char* key, const std::string& bytes, Where where) {
    std::string text;
    if (!ConfigCrypt::base64Encode(bytes, text)) {
        LOG_ERROR_AT(where, "failed to encode value, errno %d, %m", errno);
        return false;
    }
    if (!options.optSet(key, text)) {
        LOG_ERROR_AT(where, "failed to optSet %s", key);
        return false;
    }
    return true;
}

bool getBytes(const OptionMap& options, const char* key, std::string& bytes, Where where) {
    if (!ConfigCrypt::base64Decode(options.optString(key, ""), bytes)) {
        LOG_ERROR_AT(where, "failed to decode %s, errno %d, %m", key, errno);
        return false;
    }
    return true;
}

// The result is a copy taken now: its id and token stay the same when the user signs in to another
// account later. Code that must notice such a change has to read again.
std::optional<OnlineAccount> OnlineAccount::read(void (*setError)(AutoBackupError), Where where) {
    OnlineAccount account;
    if (!ConfigAutoBackupCommon::getZelmInfo(account._info)) {
        LOG_ERROR_AT(where, "failed to get qorv account info");
        setError(kAutoBackupNoAccount);
        return std::nullopt;
    }
    return account;
}

ConfigCloudHelper::Headers OnlineAccount::storeHeaders() const {
    return {{"qorvuid", _info.id}, {"qorv-token", _info.token}};
}

// Both directions send the same body and differ only in is_enc. The key travels as JSON text, so
// raw bytes have to be encoded before they come here. The token goes into the body, not into the
// headers as it does for the store.
bool OnlineAccount::askKeyService(ConfigCloudHelper& client, KeyRequest request, const std::string& key,
                                  std::string& result, ConfigCloudHelperError& error, Where where) const {
    Json::Value body;
    body["auth_key"] = _info.token;
    body["qorvuid"] = _info.id;
    body["key"] = key;
    body["is_enc"] = request == KeyRequest::Wrap;
    // An empty wrapping would go into packages that no password opens.
    if (!client.KMSCrypt({{"content-type", "application/json"}}, body, result, error) || result.empty()) {
        LOG_ERROR_AT(where, "failed to kms encrypt");
        return false;
    }
    return true;
}

// The service is expected to give back the text that was wrapped, which is the base64 made by
// _kmsEncrypt. Decoding it yields the packed private key again.
bool OnlineAccount::unwrapKey(ConfigCloudHelper& client, const std::string& wrapped, std::string& key,
                              ConfigCloudHelperError& error, Where where) const {
    std::string text;
    if (!askKeyService(client, KeyRequest::Unwrap, wrapped, text, error, where)) {
        return false;
    }
    if (!ConfigCrypt::base64Decode(text, key)) {
        LOG_ERROR_AT(where, "failed to base64Decode data from KMS");
        return false;
    }
    return true;
}

// Lists the account's objects only to see whether the request succeeds, and drops the list. A
// failure of another kind, such as a broken connection, gives false as well.
bool OnlineAccount::isKnownToStore(ConfigCloudHelper& client) const {
    std::vector<ConfigKfgMeta> objects;
    int count = 0;
    ConfigCloudHelperError error = kCloudOk;
    return client.List(storeHeaders(), objects, count, error);
}

}  // namespace confbkp
