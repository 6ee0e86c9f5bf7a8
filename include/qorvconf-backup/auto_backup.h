// The daily backup to a local file and, encrypted, to the cloud store. See docs/automatic-backup.md.
#pragma once

#include <string>

#include <qorv/option_map.h>

#include <qorvconf-backup/auto_backup_error.h>

/// Made for one operation. A bool result is true on success.
class QORVCONF_API ConfigAutoBackup {
public:
    /// The appliance's key file. The members that are not text hold raw bytes.
    struct LocalKeyConfig {
        static const std::string _PATH;  ///< "/etc/config_backup/key_config"
        static const std::string _SEC;   ///< Its section, "key_conf".
        /// The keys of the members in that section.
        static const std::string _ENCTYPE;
        static const std::string _PUBKEY;
        static const std::string _PRIKEY;
        static const std::string _PRIKEY_KMS;
        static const std::string _PRIKEY_HASH;
        static const std::string _PWD_HASH;
        static const std::string _SALT;
        static const std::string _INSTALL_ID;

        /// False when it cannot be told whether the file exists.
        static bool exist(bool& exists);
        /// Whether the members are complete for their enc_type.
        bool isValid();
        /// Replaces the keys whole or not at all. The file gets mode 0600.
        bool save();
        bool load();
        bool loadAndCheckValid();

        std::string enc_type;     ///< "auto" or "manual".
        std::string prikey;       ///< A nonce and the secret box of the private key under the stretched secret.
        std::string pubKey;       ///< Every backup's data key is sealed to it.
        std::string priKey_kms;   ///< prikey as the key-management service wrapped it; empty until a run needs it.
        std::string priKey_hash;  ///< Of the private key; "manual" only.
        std::string pwd_hash;     ///< Of the stretched password; "manual" only.
        std::string salt;
        std::string install_id;  ///< The installation that the keys belong to.
    };

    /// With startNow: makes new keys, turns automatic backup on and requests a run at once. encMethod is "auto", or
    /// "manual" with a password; "manual" with an empty password keeps the keys that there are. New "manual" keys set
    /// keySessionId to a timed session whose file "privatekey" the user should fetch within the hour, also when a
    /// later step fails. A run that cannot be requested fails the call only if automatic backup was on already.
    ///
    /// Without startNow, for a login to the online account: takes note of the account, and turns automatic backup on
    /// again unless the user turned it off.
    bool enable(bool startNow, const std::string& encMethod, const std::string& password, std::string& keySessionId);
    /// Turns automatic backup off: for good with clearEnableOnLogin, otherwise until the next login.
    bool disable(bool clearEnableOnLogin);

    /// Requests a run, unless automatic backup is off. True says no more than that: the run is a child process, which
    /// the caller reaps. It ends with 0 after a backup and when a later request took its place, and with 1 after a
    /// failure, of which the administrator has then been told. isImmediate skips the wait for further requests, and
    /// uploads even when nothing changed; any run uploads after a failed one, new keys or a change of account. While
    /// another automatic backup is under way, a scheduled run ends at once with 0 and leaves the backup to it, and
    /// one asked for at once waits for it. A run waits for a running restore too; the two waits share the bound of
    /// the setting "restore_wait_sec" (3600 seconds), after which the run fails, keeping every earlier backup. The
    /// setting "status_note" says why, or what the run left undone: copies on the volumes that are old ones, older
    /// uploads that stay in the store.
    bool autoBackup(bool isImmediate);

    /// Whether automatic backup was ever set up. It creates nothing.
    static bool isConfigOptSet(bool& isSet);
    /// Loads the settings, which are made when missing.
    static bool getConfigOpt(QORV::Backup::OptionMap& map);

    /// The code of the last failure in this process that had one; kAutoBackupFailed at first. No success resets it.
    static AutoBackupError getError();
    static void _setError(AutoBackupError code);

private:
    static bool _turnOn(QORV::Backup::OptionMap& settings);
    static bool _createCronJob();
    static bool _removeCronJob();
    static bool _checkTZoneAndRegenCronJob();
    static void _LogAndNotification(const AutoBackupError& code);

    static bool _generateLocalKeyConfig(const std::string& password, const std::string& encMethod,
                                        std::string& keySessionId);
    static bool _solveInstallIdInconsistency();
    static bool _wrapPrivateKey(LocalKeyConfig& keys);
    static bool _kmsEncrypt(const std::string& plain, std::string& wrapped);

    bool _prepareAutoBackup();
    bool _startAutoBackup();
    bool _runSteps();
    bool _localBackup();
    bool _lock();
    bool _unlock();

    static bool _cloudBackup();
    static bool _encryptKfg(const std::string& src, const std::string& dst, std::string& sealedKey,
                            const LocalKeyConfig& keys);
    static bool _tarForUpload(const std::string& encPath, const std::string& tarPath, const std::string& sealedKey,
                              const LocalKeyConfig& keys);

    static AutoBackupError _err;

    int lockFd = -1;
    bool immediate = false;  ///< The run uploads even when nothing changed.
    bool skipCloud = false;  ///< The local step found nothing to upload.
    std::string lockName = "confautobkp.lock";
};
