#include "util/backup_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "util/file.h"
#include "util/strings.h"

namespace confbkp {
namespace {

using Kind = BackupEntry::Kind;

Kind kindOf(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? Kind::Absent : Kind::Refused;
    }
    if (S_ISDIR(status.st_mode)) {
        return Kind::Folder;
    }
    return S_ISREG(status.st_mode) ? Kind::File : Kind::Refused;
}

bool holdsOnlyFilesAndFolders(const std::string& folder) {
    const auto names = listFolder(folder);
    return names && std::ranges::all_of(*names, [&](const std::string& name) {
               const std::string path = folder + '/' + name;
               const Kind kind = kindOf(path);
               return kind == Kind::File || (kind == Kind::Folder && holdsOnlyFilesAndFolders(path));
           });
}

BackupEntry refuse(std::string_view relativePath, Where where) {
    LOG_ERROR_AT(where, "Refused [%s]: not a plain file or folder of the backup", std::string(relativePath).c_str());
    return {Kind::Refused, ""};
}

}  // namespace

bool isPathComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool hasParentComponent(std::string_view path) {
    return std::ranges::any_of(split(path, '/'), [](const std::string& name) { return name == ".."; });
}

BackupEntry findInBackup(const std::string& backupFolder, std::string_view relativePath, Where where) {
    BackupEntry entry{Kind::Folder, backupFolder};
    for (const std::string& name : split(relativePath, '/')) {
        entry.path += '/' + name;
        entry.kind = isPathComponent(name) ? kindOf(entry.path) : Kind::Refused;
        if (entry.isRefused()) {
            return refuse(relativePath, where);
        }
    }
    return entry;
}

BackupEntry findTreeInBackup(const std::string& backupFolder, std::string_view relativePath, Where where) {
    BackupEntry entry = findInBackup(backupFolder, relativePath, where);
    return entry.isFolder() && !holdsOnlyFilesAndFolders(entry.path) ? refuse(relativePath, where) : entry;
}

}  // namespace confbkp
