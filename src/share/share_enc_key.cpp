#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include <qorv/file.h>
#include <qorv/process.h>

#include <qorvconf-backup/utility.h>

#include "share/share_record.h"
#include "util/backup_path.h"
#include "util/file.h"
#include "util/text_limit.h"

using namespace confbkp;

namespace {

constexpr char kKeyArchive[] = "encrypt";

std::string keyFolderIn(const std::string& dir) {
    return dir + '/' + kKeyFolder;
}

bool checkKeyArguments(const Share* share, const char* dir, Where where = Where()) {
    return checkArgument(dir, "NULL != szDir", where) && checkArgument(share, "NULL != pShare", where) &&
           checkArgument(isPathComponent(orEmpty(share->name)), "isPathComponent(pShare->name)", where);
}

// The archive is unpacked aside, so that no member of it can take the place of a file of the backup.
bool unpackKeys(const std::string& dir) {
    const BackupEntry archive = findInBackup(dir, kKeyArchive);
    if (!archive.isFile()) {
        LOG_ERROR("no key tar file[%s] found", (dir + '/' + kKeyArchive).c_str());
        return false;
    }
    const TemporaryFolder aside(dir + "/keys.XXXXXX");
    if (!aside || ConfBkpUntarDir(archive.path.c_str(), aside.path().c_str()) != 0 ||
        std::rename(keyFolderIn(aside.path()).c_str(), keyFolderIn(dir).c_str()) != 0) {
        LOG_ERROR("unTar %s failed.", archive.path.c_str());
        return false;
    }
    return true;
}

// A key is a secret whatever mode its archive gave it, and the platform may install it as it finds it. Opened without
// following a link, so that only the backup's own file is changed.
bool makePrivate(const std::string& path) {
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file || fchmod(file.get(), S_IRUSR | S_IWUSR) != 0) {
        LOG_ERROR("Fail to make [%s] private, err=[%d/%m]", path.c_str(), errno);
        return false;
    }
    return true;
}

}  // namespace

int QORVBackupEncryptKeyBkp(_tag_QORVSHARE* share, const char* dir) try {
    if (!checkKeyArguments(share, dir)) {
        return -1;
    }
    char key[PATH_MAX] = "";
    if (QORVShareEncKeyFileGet(share, key, sizeof key) < 0) {
        LOG_ERROR("QORVShareEncKeyFileGet() failed, [0x%04X %s:%d]", PLATFORM_ERROR);
        return -1;
    }
    // Such a folder cannot be opened here either, and leaving it out would lose the rest of its settings; one folder
    // must not keep the whole appliance from being backed up.
    if (struct stat status{}; lstat(key, &status) != 0) {
        if (errno != ENOENT) {
            LOG_ERROR("Fail to stat the key [%s] of share=[%s], err=[%d/%m]", key, share->name, errno);
            return -1;
        }
        LOG_ERROR("The encrypted share [%s] has no key, so the backup holds none for it", share->name);
        return 0;
    }
    const std::string keyFolder = keyFolderIn(dir);
    if (ConfBkpCreateDir700(keyFolder.c_str()) != 0) {
        LOG_ERROR("ConfBkpCreateDir700() %s failed.", keyFolder.c_str());
        return -1;
    }
    const std::string copy = keyFolder + '/' + share->name;
    if (const int result = BRIKCExec("/bin/cp", "-f", key, copy.c_str(), nullptr); result != 0) {
        LOG_ERROR("copy key [%s] to [%s] failed, ret=[%d]", key, copy.c_str(), result);
        ConfBkpRemoveAll(copy.c_str());  // A part of a key would be installed as if it were the whole.
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpTarTmpEncDir(const char* dir) try {
    if (!checkArgument(dir, "NULL != szDir")) {
        return -1;
    }
    const std::string keyFolder = keyFolderIn(dir);
    const std::string archive = std::string(dir) + '/' + kKeyArchive;
    if (!BRIKCFileCheckDir(keyFolder.c_str())) {
        return 0;
    }
    const bool isPacked = ConfBkpTarDir(keyFolder.c_str(), archive.c_str()) == 0;
    if (!isPacked) {
        LOG_ERROR("ConfBkpTarDir() %s->%s failed.", keyFolder.c_str(), archive.c_str());
    }
    ConfBkpRemoveAll(keyFolder.c_str());
    return isPacked ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

std::optional<std::string> confbkp::backupKeyOf(const char* dir, const char* name, Where where) {
    if (findInBackup(dir, kKeyFolder).isAbsent() && !unpackKeys(dir)) {
        return std::nullopt;
    }
    const BackupEntry key = findInBackup(dir, std::string(kKeyFolder) + '/' + name);
    if (!key.isFile()) {
        LOG_ERROR_AT(where, "The backup has no key of share=[%s]", name);
        return std::nullopt;
    }
    if (!fitsFileLimit(key.path, kLargestShareKey, "key of a shared folder", where) || !makePrivate(key.path)) {
        return std::nullopt;
    }
    return key.path;
}

int QORVBackupEncryptKeyRcvr(const char* dir, int autoDecrypt, _tag_QORVSHARE* share) try {
    const auto key = checkKeyArguments(share, dir) ? backupKeyOf(dir, share->name) : std::nullopt;
    if (!key) {
        return -1;
    }
    if (QORVShareEncKeyFileImport(key->c_str(), autoDecrypt, share) < 0) {
        LOG_PLATFORM_ERROR("QORVShareEncKeyFileImport() failed, share=[%s]", share->name);
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
