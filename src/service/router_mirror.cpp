#include "service/router_mirror.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <qorv/process.h>

#include <qorvconf-backup/handle.h>

#include "util/file.h"
#include "util/outcome.h"

namespace confbkp {
namespace {

constexpr char kMirrorFolder[] = "zrk";

// The files beneath these hold passwords or keys.
constexpr std::string_view kPrivateFolders[] = {
    "/etc/ppp/", "/usr/qorv/etc/qorvvpnclient/", "/usr/qorv/etc/wifi/", "/usr/qorv/gogoc/", "/var/lib/usbmodem/",
};

std::string mirrorName(const std::string& livePath) {
    std::vector<std::string> names = split(livePath, '/');
    std::erase(names, "");
    names.insert(names.begin(), kMirrorFolder);
    return join(names, "/");
}

std::string pathIn(const MirroredFiles& files, const char* name) {
    return std::string(files.path) + '/' + name;
}

// A path that cannot be examined may well exist, and a restore removes what its backup left out.
bool isAbsent(const std::string& livePath) {
    return access(livePath.c_str(), F_OK) != 0 && errno == ENOENT;
}

mode_t modeOfNewFile(const std::string& livePath, const std::string& mirrorPath) {
    const bool isPrivate =
        std::ranges::any_of(kPrivateFolders, [&](std::string_view folder) { return livePath.starts_with(folder); });
    const mode_t mode = harmlessModeOf(mirrorPath);
    return isPrivate ? mode & S_IRWXU : mode;
}

}  // namespace

int runCopy(const std::string& source, const std::string& target) {
    return BRIKCExecl("/bin/cp", kExecFlags, "-f", source.c_str(), target.c_str(), nullptr);
}

int makeFolders(const std::string& path, Where where) {
    const int result = BRIKCExecl("/bin/mkdir", kExecFlags, "-p", path.c_str(), nullptr);
    if (result != 0) {
        LOG_ERROR_AT(where, "mkdir failure %s", path.c_str());
    }
    return result;
}

Mirror::Mirror(_tag_qorv_confbkp* h, Where where) : _backupFolder(ConfBkpDirPathGet(h)), _where(where) {}

BackupEntry Mirror::_find(const std::string& livePath) const {
    return findInBackup(_backupFolder, mirrorName(livePath), _where);
}

std::optional<StringList> Mirror::_list(const std::string& folder, const MirroredFiles& files) const {
    StringList names(_where);
    if (BRIKCFileEnumDir(folder.c_str(), files.filter, names.out(), *files.listingType) < 0) {
        return std::nullopt;
    }
    return names;
}

int Mirror::backUpFile(const std::string& livePath) const {
    const BackupEntry mirror = _find(livePath);
    return mirror.isAbsent() || mirror.isFile() ? runCopy(livePath, mirror.path) : -1;
}

bool Mirror::restoreFile(const std::string& livePath) const {
    const BackupEntry mirror = _find(livePath);
    if (!mirror.isFile() || !copyFile(mirror.path, livePath, modeOfNewFile(livePath, mirror.path))) {
        LOG_ERROR_AT(_where, "Failed to restore file file=%s", livePath.c_str());
        return false;
    }
    return true;
}

bool Mirror::removeUnlessMirrored(const std::string& livePath) const {
    const BackupEntry mirror = _find(livePath);
    return mirror.isFile() || (mirror.isAbsent() && unlink(livePath.c_str()) == 0);
}

bool Mirror::backUpFolder(const MirroredFiles& files) const {
    const auto names = _list(files.path, files);
    return names && std::ranges::all_of(*names, [&](const char* name) {
               const std::string livePath = pathIn(files, name);
               if (backUpFile(livePath) != 0) {
                   LOG_ERROR_AT(_where, "Failed to backup file file=%s destination=%s", livePath.c_str(), files.path);
                   return false;
               }
               return true;
           });
}

bool Mirror::_prune(const MirroredFiles& files) const {
    if (isAbsent(files.path)) {
        return true;
    }
    const auto names = _list(files.path, files);
    if (!names) {
        return false;
    }
    Outcome outcome;
    for (const char* name : *names) {
        outcome.note(removeUnlessMirrored(pathIn(files, name)));
    }
    return outcome.succeeded();
}

bool Mirror::restoreFolder(const MirroredFiles& files) const {
    const BackupEntry mirror = findTreeInBackup(_backupFolder, mirrorName(files.path), _where);
    const auto names = mirror.isFolder() ? _list(mirror.path, files) : std::nullopt;
    if (!names) {
        return false;
    }
    Outcome outcome;
    outcome.note(!(files.mode & kRestoreAndPrune) || _prune(files));
    for (const char* name : *names) {
        const std::string livePath = pathIn(files, name);
        if (!(files.mode & kRestoreExistingOnly) || BRIKCFileExist(livePath.c_str())) {
            outcome.note(restoreFile(livePath));
        }
    }
    return outcome.succeeded();
}

int Mirror::backUp(std::span<const MirroredFiles> list) const {
    for (const MirroredFiles& files : list) {
        // Made even when it stays empty: that is how a restore knows that there were no such files.
        const BackupEntry folder = _find(files.listingType ? files.path : parentOf(files.path));
        if (folder.isRefused()) {
            return -1;
        }
        if (const int result = folder.isFolder() ? 0 : makeFolders(folder.path, _where); result != 0) {
            return result;
        }
        if (!isAbsent(files.path) && !(files.listingType ? backUpFolder(files) : backUpFile(files.path) == 0)) {
            LOG_ERROR_AT(_where, "ERROR when cp %s", files.path);
            return -1;
        }
    }
    return 0;
}

bool Mirror::_restoreLine(const MirroredFiles& files) const {
    const bool isMirrored = !_find(files.path).isAbsent();
    if (files.listingType) {
        return !isMirrored || restoreFolder(files);
    }
    if (isMirrored) {
        return restoreFile(files.path);
    }
    return !(files.mode & kRestoreAndPrune) || isAbsent(files.path) || removeUnlessMirrored(files.path);
}

bool Mirror::restore(std::span<const MirroredFiles> list) const {
    Outcome outcome;
    for (const MirroredFiles& files : list) {
        if (!outcome.note(_restoreLine(files))) {
            LOG_ERROR_AT(_where, "Failed to restore [%s]", files.path);
        }
    }
    return outcome.succeeded();
}

}  // namespace confbkp
