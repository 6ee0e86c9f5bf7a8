// From an automatic backup's package back to a plain archive that a restore task can take.
//
// Find a cached copy or download the package, unpack it into a folder, and decrypt what is in that folder.
#pragma once

#include <string>

#include <qorvconf-backup/cloud_helper.h>

/// A bool result is true on success. A file that a step writes is replaced whole or not at all, and has mode 0600
/// when it is new. connTimeout and retry go to the ConfigCloudHelper.
class QORVCONF_API ConfigAutoBackup_Restore {
public:
    /// name and md5 are as the store lists them. path becomes a copy on a volume, or empty when there is none.
    static bool findVolumeKfgCache(const std::string& name, const std::string& md5, std::string& path);
    static bool downloadFile(const std::string& name, const std::string& localPath, const long& connTimeout,
                             const RetryWrapper& retry);
    /// The folder must exist. The package must be a plain tar archive.
    static bool untarFile(const std::string& tarFile, const std::string& dir);

    /// Needs the online account that made the package. One of the method "auto" opens whatever the password.
    static bool decryptKfgByPassword(const std::string& dir, const std::string& outPath, const std::string& password,
                                     const long& connTimeout, const RetryWrapper& retry);
    /// Needs no network, and opens packages of the method "manual" only.
    static bool decryptKfgByPrivatekey(const std::string& dir, const std::string& outPath, const std::string& keyFile);

    /// The code of the last failure in this process that had one; kAutoBackupFailed at first. No success resets it.
    /// A damaged package (a member missing, key information incomplete or of an unknown format, a stream cut short
    /// or altered, a key that does not open) gives kAutoBackupUnknownFormat, and one of a newer format
    /// kAutoBackupNewerFormat. By password, kAutoBackupInvalidKey says that the package's key is not this online
    /// account's: the package was made under another account, or the key service would not unwrap its key.
    static AutoBackupError getError();
    static void _setError(AutoBackupError code);

private:
    static bool _kmsDecrypt(const std::string& wrapped, const long& connTimeout, const RetryWrapper& retry,
                            std::string& out);

    static AutoBackupError _err;
};
