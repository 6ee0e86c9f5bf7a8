/*
 * Turns automatic cloud backup on and off, lists and fetches the packages in the cloud store, and
 * decrypts a package into a backup file. Fetching looks its name up in the same list that the
 * listing prints, and prefers a copy on a volume to a download. Decrypting unpacks into a working
 * folder whose owner object removes it on success and on failure. Most library errors go through
 * fail(), which picks the exception type and with it the exit status. Listing, downloading and
 * decrypting by password share one time limit and do not retry.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// A package that is damaged or of a newer format is the file's fault, not this system's.
[[noreturn]] void fail(const std::string& what, AutoBackupError error) {
    // The type matters as much as the text: a Refusal ends the program with status 3, any other
    // Failure with 1. Each case must throw, since the function is declared not to return.
    switch (error) {
        case kAutoBackupNoSpace:
            throw Failure(what + ": there is no space left");
        case kAutoBackupCloudFailed:
            throw Failure(what + ": the request to the cloud failed" + kSeeLog);
        case kAutoBackupWrongPassword:
            throw Failure(what + ": the password is wrong");
        case kAutoBackupInvalidKey:
            throw Failure(what + ": the key file is not the one of this backup");
        case kAutoBackupUnknownFormat:
            throw Refusal(what + ": the package or its key file is damaged");
        case kAutoBackupNewerFormat:
            throw Refusal(what + ": the package was made by a newer system than this one");
        case kAutoBackupNoAccount:
            throw Failure(what + ": this appliance is not logged in to an online account");
        default:
            throw Failure(what + kSeeLog);
    }
}

// The line's end is not part of the password, and a last line without one is accepted. An empty
// line counts as no password.
std::string readPassword() {
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        throw Failure("the password must come as a line on standard input");
    }
    return password;
}

// The store's texts reach a terminal, so none of them may break a line or give the terminal an order.
std::string printable(const std::string& text) {
    constexpr unsigned char kDelete = 0x7F;
    // In UTF-8 the control characters U+0080 to U+009F are the byte C2 followed by 80 to 9F. Some
    // terminals obey them like escape sequences.
    constexpr unsigned char kUtf8C1Lead = 0xC2;
    constexpr unsigned char kC1First = 0x80;
    constexpr unsigned char kC1Last = 0x9F;
    std::string shown;
    const auto escape = [&](char byte) {
        // Room for a backslash, an x, two digits and the closing zero.
        char escaped[sizeof "\\xFF"];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(byte));
        shown += escaped;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed the bytes from 80 up would be negative and count
        // as less than a space.
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(i + 1 < text.size() ? text[i + 1] : 0);
        if (byte == '\\') {
            // Doubling keeps the shown form unambiguous: a line break becomes \x0A, while a text
            // that already reads \x0A becomes \\x0A.
            shown += "\\\\";
        } else if (byte == kUtf8C1Lead && next >= kC1First && next <= kC1Last) {
            // Both bytes are escaped and the second is skipped, so C2 9B becomes \xC2\x9B. Other
            // UTF-8, such as C3 A9, passes unchanged.
            escape(text[i]);
            escape(text[++i]);
        } else if (byte < ' ' || byte == kDelete) {
            escape(text[i]);
        } else {
            shown += text[i];
        }
    }
    return shown;
}

// Replaces the file itself, even where it is a link, and makes it private: a package holds the wrapped keys.
void copyReplacing(const std::string& source, const std::string& target) {
    // The staged file lies in the target's own folder because rename() cannot cross file systems.
    // For a target without a folder the path is relative, as the target is.
    std::string staged = std::filesystem::path(target).parent_path() / ".qorv-manage-XXXXXX";
    // mkostemp writes the real name into the string and creates the file with mode 0600, which the
    // target then has.
    const int fd = mkostemp(staged.data(), O_CLOEXEC);
    if (fd < 0) {
        throw Failure("cannot write beside " + target);
    }
    bool isCopied = false;
    {
        std::ifstream in(source, std::ios::binary);
        std::vector<char> block(1 << 16);
        isCopied = static_cast<bool>(in);
        // The count decides and not the stream's state, since the last, short block already sets
        // the fail bit. A file of 100000 bytes comes as 65536, then 34464, then 0. A short write
        // counts as a failure.
        while (isCopied && in.read(block.data(), static_cast<std::streamsize>(block.size())).gcount() > 0) {
            const auto count = static_cast<size_t>(in.gcount());
            isCopied = write(fd, block.data(), count) == static_cast<ssize_t>(count);
        }
        // Reaching the end is normal; only bad() tells of a read error.
        isCopied = isCopied && !in.bad();
    }
    // The data is on disk before the name points to it. isCopied stands after close(), so that a
    // failed copy is still closed, and before rename(), so that it never replaces the target.
    isCopied = fsync(fd) == 0 && close(fd) == 0 && isCopied && rename(staged.c_str(), target.c_str()) == 0;
    if (!isCopied) {
        unlink(staged.c_str());
        throw Failure("cannot copy the backup to " + target);
    }
}

std::vector<ConfigKfgMeta> cloudBackups() {
    const std::string what = "cannot list the cloud backups";
    _tag_zelm_INFO_ account{};
    if (!ConfigAutoBackupCommon::getZelmInfo(account)) {
        fail(what, kAutoBackupNoAccount);
    }
    ConfigCloudHelper client;
    client.setConnTimeout(kTimeoutSeconds);
    client.setRetryHook(noRetries());
    std::vector<ConfigKfgMeta> backups;
    // List() asks for both, but its result and the vector are enough here.
    int count = 0;
    ConfigCloudHelperError error = kCloudOk;
    if (!client.List({{"qorvuid", account.id}, {"qorv-token", account.token}}, backups, count, error)) {
        fail(what, kAutoBackupCloudFailed);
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
    // The folder goes even when the platform cannot end the session, which then only expires.
    ~UnpackedPackage() {
        if (!_session.destroy()) {
            // With an error code remove_all reports a failed removal without throwing, which a
            // destructor must not do.
            std::error_code ignored;
            std::filesystem::remove_all(_session.getPath(), ignored);
        }
    }
    UnpackedPackage(const UnpackedPackage&) = delete;
    UnpackedPackage& operator=(const UnpackedPackage&) = delete;

    const std::string& folder() const { return _session.getPath(); }

    // Means something only after the package is unpacked into the folder. A config that is
    // missing, unreadable or a symbolic link gives false. "manual" is the same word that
    // enableAutoBackup() passes for a password.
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
    // If the caller left SIGCHLD ignored, the first run would be reaped unseen and wait() would
    // fail as if it had never started.
    std::signal(SIGCHLD, SIG_DFL);
    std::string keySessionId;
    const bool isEnabled = ConfigAutoBackup().enable(true, withPassword ? "manual" : "auto",
                                                     withPassword ? readPassword() : "", keySessionId);
    // Comes before the check of isEnabled, so the path is printed whenever a key session exists,
    // even if enabling failed later. The advice goes to standard error, so that standard output
    // holds the path alone.
    if (TimedSession session; !keySessionId.empty() && session.load(keySessionId)) {
        std::cerr << "This key file opens the backups without password or network. Copy it within the hour:\n";
        std::cout << session.getPath() << "/privatekey" << std::endl;
    }
    if (!isEnabled) {
        fail("cannot start automatic backup", ConfigAutoBackup::getError());
    }
    int status = 0;
    // The first run is a child of this process, and a negative result means that there is none to
    // wait for.
    if (wait(&status) < 0) {
        fail("automatic backup is on, but its first run did not start", ConfigAutoBackup::getError());
    }
    // Covers a non-zero exit as well as an end by a signal.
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
    const std::vector<ConfigKfgMeta> backups = cloudBackups();
    // Standard output stays a list, empty or not, for whoever reads it.
    if (backups.empty()) {
        std::cerr << "The cloud store holds no backup of this appliance's online account." << std::endl;
    }
    for (const ConfigKfgMeta& backup : backups) {
        // printable() escapes tabs and line breaks, so each backup stays one line of three fields.
        std::cout << printable(backup.name) << '\t' << printable(backup.last_modified) << '\t' << backup.bytes << '\n';
    }
}

void fetchCloudBackup(const std::string& name, const std::string& package) {
    const std::vector<ConfigKfgMeta> backups = cloudBackups();
    // By the name as the store has it, or as the list shows it.
    const auto backup = std::ranges::find_if(
        backups, [&](const ConfigKfgMeta& listed) { return listed.name == name || printable(listed.name) == name; });
    if (backup == backups.end()) {
        throw Failure("the cloud store has no backup of that name; see qorv-manage cloud list");
    }
    std::string cached;
    // Whether a copy was found is read from the path alone, which stays empty otherwise. The
    // store's own name is used, as the one given may be the escaped form.
    Restore::findVolumeKfgCache(backup->name, backup->hash, cached);
    if (!cached.empty()) {
        copyReplacing(cached, package);
    } else if (!Restore::downloadFile(backup->name, package, kTimeoutSeconds, noRetries())) {
        fail("cannot download the backup", Restore::getError());
    }
}

void decryptCloudBackup(const std::string& package, const std::string& file, const std::string& keyFile) {
    const UnpackedPackage unpacked;
    if (!Restore::untarFile(package, unpacked.folder())) {
        fail("cannot unpack " + package, Restore::getError());
    }
    // Standard input is read only when there is no key file and the package asks for a password.
    const bool isDecrypted =
        keyFile.empty()
            ? Restore::decryptKfgByPassword(unpacked.folder(), file, unpacked.needsPassword() ? readPassword() : "",
                                            kTimeoutSeconds, noRetries())
            : Restore::decryptKfgByPrivatekey(unpacked.folder(), file, keyFile);
    if (!isDecrypted) {
        const std::string what = "cannot decrypt " + package;
        // By password, the key is the online account's, not a key file's.
        if (keyFile.empty() && Restore::getError() == kAutoBackupInvalidKey) {
            throw Refusal(what +
                          ": the package was made under another online account than this appliance's, or its "
                          "key is damaged");
        }
        fail(what, Restore::getError());
    }
}
