// The only way from a name in a backup to a path. A backup is outside input: it may hold links, pipes and devices.
#pragma once

#include <string>
#include <string_view>

#include "util/log.h"

namespace confbkp {

/// True for a name that stands for exactly one entry of a folder: not empty, no "/", not "." or "..".
bool isPathComponent(std::string_view name);

/// True for a path that a backup gives and that has a ".." component, so that it could name a place above the one
/// it is meant for. Such a path is refused, however it would resolve.
bool hasParentComponent(std::string_view path);

/// What a backup has under one name.
struct BackupEntry {
    enum class Kind { Absent, File, Folder, Refused };

    bool isAbsent() const { return kind == Kind::Absent; }
    bool isFile() const { return kind == Kind::File; }
    bool isFolder() const { return kind == Kind::Folder; }
    bool isRefused() const { return kind == Kind::Refused; }

    Kind kind;
    std::string path;  ///< Empty when refused.
};

/// Looks a relative path up in an unpacked backup without following any link. Whatever is not a regular file or a
/// folder, or is reached through a link or through "..", is refused, and logged in the caller's name.
BackupEntry findInBackup(const std::string& backupFolder, std::string_view relativePath, Where where = Where());

/// The same for a folder that is copied or handed on whole: it is refused when anything beneath it is.
BackupEntry findTreeInBackup(const std::string& backupFolder, std::string_view relativePath, Where where = Where());

}  // namespace confbkp
