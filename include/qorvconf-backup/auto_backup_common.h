// What the automatic backup and the way back from it share: names, key information and facts about the appliance.
#pragma once

#include <map>
#include <sstream>
#include <string>

#include <qorv/online.h>

#include <qorvconf-backup/auto_backup_error.h>

/// A bool result is true on success.
class QORVCONF_API ConfigAutoBackupCommon {
public:
    /// The member "config" of a package. docs/automatic-backup.md says what the keys are.
    struct QORVCONF_API CloudKfgConfig {
        /// Empty texts and zeros.
        CloudKfgConfig();

        bool save(const std::string& path);
        /// An absent key gives an empty value. After a failure some members may have their new values.
        bool load(const std::string& path);

        std::string install_id;
        std::string serial_number;
        std::string host_name;
        std::string os_name;
        std::string datakey;
        std::string enc_type;
        std::string prikey;
        std::string pubKey;
        std::string prikey_hash;
        std::string pwd_hash;
        std::string salt;
        std::string model;
        std::string build_number;
        std::string major_version;
        std::string minor_version;
        std::string small_fixnumber;
        int format_version = 0;
        int kfg_version = 0;
    };

    struct HVNInfo {
        std::string model;
        std::string build_number;
        std::string major_version;
        std::string minor_version;
        std::string small_fixnumber;
        std::string host_name;
        std::string os_name;
    };

    /// The name under which this appliance's package is stored: "id@...@ho@...@sn@...@mo@...@vr@...@os@...@dv@5".
    static bool getKfgName(std::string& name);
    /// Appends one pair to such a name. A value with "@" is refused.
    static bool add_info_in_kfg_name(const std::string& key, const std::string& value, std::stringstream& name);
    /// Replaces info by the pairs of such a name. The first pair of a key wins.
    static bool getInfoFromKfgName(const std::string& name, std::map<std::string, std::string>& info);

    /// What the key-management service wraps. The blob is a nonce and the secret box of the private key.
    static std::string packPrivateKey(const std::string& accountId, const std::string& blob);
    static bool unpackPrivateKey(const std::string& packed, std::string& accountId, std::string& nonce,
                                 std::string& cipher);

    /// The file of the 32 raw bytes of a private key; a new one gets mode 0600. Another size is kAutoBackupInvalidKey.
    static AutoBackupError writeKeyToFile(const std::string& path, const std::string& key);
    static AutoBackupError readKeyFromFile(const std::string& path, std::string& key);

    /// The online account. The process acts as root meanwhile, so no other thread may run. False also when it could
    /// not give up root again.
    static bool getZelmInfo(_tag_zelm_INFO_& info);
    static bool getHVNInfo(HVNInfo& info);
    static bool getInstallId(std::string& id);
    static bool getSerailNumber(std::string& serial);

    /// Such as "2024/03/05 07:08:09".
    static bool getLocalTimeString(long seconds, std::string& text);
    /// 32 lower-case digits.
    static bool getFileMD5Hex(const std::string& path, std::string& hex);
    static bool getMonotonicNsec(long long& nanoseconds);
};
