#include "run/before_restore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <qorvconf-backup/crypt.h>
#include <qorvconf-backup/utility.h>

#include "util/file.h"

namespace confbkp {
namespace {

constexpr char kNotedFolder[] = "/var/lib/qorvconf-backup/before";
constexpr char kYes[] = "yes";
constexpr char kNo[] = "no";

bool isRestoreRunning() {
    struct stat status {};
    return lstat(kRestoreRecord, &status) == 0;
}

// A key may hold any text and be of any length, so the file is named by its digest.
std::optional<std::string> pathOf(const std::string& key, Where where) {
    std::string digest;
    if (!OR_LOG_AT(where, ConfigCrypt::Sha256Hash(key, digest), "Failed to name the note of [%s]", key.c_str())) {
        return std::nullopt;
    }
    std::string name;
    for (const unsigned char byte : digest) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        name += digits;
    }
    return std::string(kNotedFolder) + '/' + name;
}

}  // namespace

std::optional<std::string> stateBeforeRestore(const std::string& key, const std::string& live, Where where) {
    const auto named = pathOf(key, where);
    if (!named) {
        return std::nullopt;
    }
    const std::string& path = *named;
    if (auto noted = readFile(path)) {
        return noted;
    }
    if (errno != ENOENT) {
        LOG_ERROR_AT(where, "Failed to read what was noted before the restore of [%s], err=[%d/%m]", key.c_str(),
                     errno);
        return std::nullopt;
    }
    if (!isRestoreRunning()) {
        return live;
    }
    if (!makePrivateFolder(kRestoreRecordFolder, where) || !makePrivateFolder(kNotedFolder, where) ||
        !OR_LOG_AT(where, replaceFile(path, live, kSecretFile), "Failed to note the state of [%s], err=[%d/%m]",
                   key.c_str(), errno)) {
        return std::nullopt;
    }
    return live;
}

Answer<> stateBeforeRestore(const std::string& key, bool live, Where where) {
    const auto noted = stateBeforeRestore(key, std::string(live ? kYes : kNo), where);
    return noted ? Answer<>::of(*noted == kYes) : Answer<>::unknown();
}

bool forgetStateBeforeRestore(Where where) {
    return OR_LOG_AT(where, ConfBkpRemoveAll(kNotedFolder) == 0, "Failed to remove [%s], err=[%d/%m]", kNotedFolder,
                     errno);
}

}  // namespace confbkp
