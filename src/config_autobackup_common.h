// What the sources of the automatic backup and of its restore share among themselves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <qorv/option_map.h>
#include <qorv/volume.h>

#include <qorvconf-backup/auto_backup_common.h>
#include <qorvconf-backup/cloud_helper.h>

#include "util/answer.h"
#include "util/log.h"

namespace confbkp {

/// The two encryption methods.
inline constexpr char kMethodAuto[] = "auto";
inline constexpr char kMethodManual[] = "manual";

/// The members of a package.
inline constexpr char kPackagedBackup[] = "kfg";
inline constexpr char kPackagedKeys[] = "config";
/// The format_version of the package's key information that this system writes and reads.
inline constexpr int kPackageFormat = 1;

/// The folder of a volume that holds its copy of the package.
inline constexpr char kCacheFolder[] = "@config_backup";

/// The internal volumes, as they stand for a copy of the package.
struct CacheVolumes {
    std::vector<QORVVOLInfo> usable;    ///< Mounted, and allowing the access.
    std::vector<std::string> unusable;  ///< The cache folders of the others, whose copies cannot be reached.
};

/// The access is R_OK or W_OK. Unknown, logged, when the platform could not list them: that is not "no volume".
Answer<CacheVolumes> cacheVolumes(int access);

/// Whether a program that failed to write into the folder did so for lack of space, which it cannot tell by errno.
bool ranOutOfSpace(const std::string& folder);

/// A text member of a record, and its key in the record's file.
template <class Record>
struct OptionField {
    const char* key;
    std::string Record::*member;
};

/// Raw bytes, which an option map holds as base64. An absent key is no bytes.
bool setBytes(QORV::Backup::OptionMap& options, const char* key, const std::string& bytes, Where where = Where());
bool getBytes(const QORV::Backup::OptionMap& options, const char* key, std::string& bytes, Where where = Where());

/// The online account as the cloud services want to see it.
class OnlineAccount {
public:
    enum class KeyRequest { Wrap, Unwrap };

    /// When there is none, logs that and reports kAutoBackupNoAccount.
    static std::optional<OnlineAccount> read(void (*setError)(AutoBackupError), Where where = Where());

    std::string id() const { return _info.id; }
    ConfigCloudHelper::Headers storeHeaders() const;
    /// Logs a failure. error is the client's; it is kCloudOk also where the answer held no key.
    bool askKeyService(ConfigCloudHelper& client, KeyRequest request, const std::string& key, std::string& result,
                       ConfigCloudHelperError& error, Where where = Where()) const;
    /// The bytes that a wrapping holds, as the key service gives them back. Logs a failure, which is the service's
    /// also when its answer is no base64.
    bool unwrapKey(ConfigCloudHelper& client, const std::string& wrapped, std::string& key,
                   ConfigCloudHelperError& error, Where where = Where()) const;
    /// Whether the cloud store takes the account's token.
    bool isKnownToStore(ConfigCloudHelper& client) const;

private:
    _tag_zelm_INFO_ _info{};
};

}  // namespace confbkp
