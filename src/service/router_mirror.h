// The backup's mirror of the router edition's configuration files.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <qorv/file.h>

#include <qorvconf-backup/service/routercp.h>

#include "util/backup_path.h"
#include "util/strings.h"

namespace confbkp {

/// One line of a module's file list: a single file, or those files of a folder whose names begin with the filter.
struct MirroredFiles {
    const char* path;
    int mode = kRestoreAndKeep;
    const char* filter = nullptr;
    std::optional<int> listingType;  ///< Nothing for a single file.
};

constexpr MirroredFiles filesIn(const char* folder, const char* filter, int mode, int listingType = kEnumFiles) {
    return {folder, mode, filter, listingType};
}

/// Both run a program and give its result: 0 on success.
int runCopy(const std::string& source, const std::string& target);
int makeFolders(const std::string& path, Where where = Where());

/// Logs in the name of the source that makes it.
class Mirror {
public:
    explicit Mirror(_tag_qorv_confbkp* h, Where where = Where());

    /// Mirrors a file list, up to the first failure; what does not exist is none. 0, -1, or the result of makeFolders.
    [[nodiscard]] int backUp(std::span<const MirroredFiles> list) const;
    /// Tries every line of a file list; what the backup lacks is no failure.
    [[nodiscard]] bool restore(std::span<const MirroredFiles> list) const;

    // The single steps, for which a missing file or folder is a failure.
    [[nodiscard]] int backUpFile(const std::string& livePath) const;
    [[nodiscard]] bool restoreFile(const std::string& livePath) const;
    [[nodiscard]] bool removeUnlessMirrored(const std::string& livePath) const;
    [[nodiscard]] bool backUpFolder(const MirroredFiles& files) const;
    [[nodiscard]] bool restoreFolder(const MirroredFiles& files) const;

private:
    BackupEntry _find(const std::string& livePath) const;
    std::optional<StringList> _list(const std::string& folder, const MirroredFiles& files) const;
    bool _prune(const MirroredFiles& files) const;
    bool _restoreLine(const MirroredFiles& files) const;

    std::string _backupFolder;
    Where _where;
};

}  // namespace confbkp
