#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>

#include <qorv/session.h>

#include <qorvconf-backup/auto_backup.h>
#include <qorvconf-backup/auto_backup_common.h>
#include <qorvconf-backup/auto_backup_restore.h>

#include "commands.h"

using QORV::Backup::TimedSession;
using Restore = ConfigAutoBackup_Restore;

namespace {

constexpr long kTimeoutSeconds = 60;
constexpr int kWorkingFolderSeconds = 3600;

// Somebody is waiting at the terminal, so a failure is shown at once.
RetryWrapper noRetries() {
    return {.canRetry = [] { return false; }};
}

Failure failure(const std::string& what, AutoBackupError error) {
    switch (error) {
        case kAutoBackupNoSpace:
            return Failure(what + ": there is no space left");
        case kAutoBackupCloudFailed:
            return Failure(what + ": the request to the cloud failed" + kSeeLog);
        case kAutoBackupWrongPassword:
            return Failure(what + ": the password is wrong");
        case kAutoBackupInvalidKey:
            return Failure(what + ": the key file is not the one of this backup");
        case kAutoBackupNoAccount:
            return Failure(what + ": this appliance is not logged in to an online account");
        default:
            return Failure(what + kSeeLog);
    }
}

std::string readPassword() {
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        throw Failure("the password must come as a line on standard input");
    }
    return password;
}

std::vector<ConfigKfgMeta> cloudBackups() {
    const std::string what = "cannot list the cloud backups";
    _tag_zelm_INFO_ account{};
    if (!ConfigAutoBackupCommon::getZelmInfo(account)) {
        throw failure(what, kAutoBackupNoAccount);
    }
    ConfigCloudHelper client;
    client.setConnTimeout(kTimeoutSeconds);
    client.setRetryHook(noRetries());
    std::vector<ConfigKfgMeta> backups;
    int count = 0;
    ConfigCloudHelperError error = kCloudOk;
    if (!client.List({{"qorvuid", account.id}, {"qorv-token", account.token}}, backups, count, error)) {
        throw failure(what, kAutoBackupCloudFailed);
    }
    return backups;
}

// A package in a working folder that is removed again, however the command ends.
class UnpackedPackage {
public:
    UnpackedPackage() {
        if (!_session.create(TimedSession::TEMP_DEFAULT, kWorkingFolderSeconds)) {
            throw Failure("cannot make a working folder in /tmp");
        }
    }
    ~UnpackedPackage() { _session.destroy(); }
    UnpackedPackage(const UnpackedPackage&) = delete;
    UnpackedPackage& operator=(const UnpackedPackage&) = delete;

    const std::string& folder() const { return _session.getPath(); }

    bool needsPassword() const {
        ConfigAutoBackupCommon::CloudKfgConfig config;
        const std::string path = folder() + "/config";
        return is_regular_file(std::filesystem::symlink_status(path)) && config.load(path) &&
               config.enc_type == "manual";
    }

private:
    TimedSession _session;
};

}  // namespace

void enableAutoBackup(bool withPassword) {
    std::signal(SIGCHLD, SIG_DFL);
    std::string keySessionId;
    const bool isEnabled = ConfigAutoBackup().enable(true, withPassword ? "manual" : "auto",
                                                     withPassword ? readPassword() : "", keySessionId);
    if (TimedSession session; !keySessionId.empty() && session.load(keySessionId)) {
        std::cerr << "This key file opens the backups without password or network. Copy it within the hour:\n";
        std::cout << session.getPath() << "/privatekey" << std::endl;
    }
    if (!isEnabled) {
        throw failure("cannot start automatic backup", ConfigAutoBackup::getError());
    }
    int status = 0;
    if (wait(&status) < 0) {
        throw failure("automatic backup is on, but its first run did not start", ConfigAutoBackup::getError());
    }
    if (status != 0) {
        throw Failure(std::string("automatic backup is on, but its first run failed") + kSeeLog);
    }
}

void disableAutoBackup() {
    if (!ConfigAutoBackup().disable(true)) {
        throw Failure(std::string("automatic backup is still on") + kSeeLog);
    }
}

void listCloudBackups() {
    for (const ConfigKfgMeta& backup : cloudBackups()) {
        std::cout << backup.name << '\t' << backup.last_modified << '\t' << backup.bytes << '\n';
    }
}

void fetchCloudBackup(const std::string& name, const std::string& package) {
    const std::vector<ConfigKfgMeta> backups = cloudBackups();
    const auto backup = std::ranges::find(backups, name, &ConfigKfgMeta::name);
    if (backup == backups.end()) {
        throw Failure("the cloud store has no backup of that name; see qorv-manage cloud list");
    }
    std::string cached;
    Restore::findVolumeKfgCache(name, backup->hash, cached);
    if (!cached.empty()) {
        std::filesystem::copy_file(cached, package, std::filesystem::copy_options::overwrite_existing);
    } else if (!Restore::downloadFile(name, package, kTimeoutSeconds, noRetries())) {
        throw failure("cannot download the backup", Restore::getError());
    }
}

void decryptCloudBackup(const std::string& package, const std::string& file, const std::string& keyFile) {
    const UnpackedPackage unpacked;
    if (!Restore::untarFile(package, unpacked.folder())) {
        throw failure("cannot unpack " + package, Restore::getError());
    }
    const bool isDecrypted =
        keyFile.empty()
            ? Restore::decryptKfgByPassword(unpacked.folder(), file, unpacked.needsPassword() ? readPassword() : "",
                                            kTimeoutSeconds, noRetries())
            : Restore::decryptKfgByPrivatekey(unpacked.folder(), file, keyFile);
    if (!isDecrypted) {
        throw failure("cannot decrypt " + package, Restore::getError());
    }
}
