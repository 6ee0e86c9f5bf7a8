/*
 * Holds texts and files of a backup to a ceiling in bytes, where a size equal to the limit still
 * fits. Each check returns its verdict and logs a refusal at the place that the caller passes.
 */
#include "util/text_limit.h"

#include <sys/stat.h>

#include <cerrno>

#include "util/backup_path.h"

namespace confbkp {

bool fitsLimit(std::string_view text, size_t limit, const char* what, Where where) {
    return OR_LOG_AT(where, text.size() <= limit, "The %s is %zu bytes long, more than the %zu that it may have", what,
                     text.size(), limit);
}

bool fitsFileLimit(const std::string& path, uint64_t limit, const char* what, Where where) {
    struct stat status {};
    // lstat takes a link's own size, not its target's; isAbsentOrFits passes on only what
    // findInBackup calls a file.
    if (lstat(path.c_str(), &status) != 0) {
        LOG_ERROR_AT(where, "Failed to stat [%s], err=[%d/%m]", path.c_str(), errno);
        return false;
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    return OR_LOG_AT(where, size <= limit, "The %s [%s] is %llu bytes long, more than the %llu that it may have", what,
                     path.c_str(), static_cast<unsigned long long>(size), static_cast<unsigned long long>(limit));
}

bool isAbsentOrFits(const std::string& backupFolder, std::string_view member, uint64_t limit, const char* what,
                    Where where) {
    const BackupEntry entry = findInBackup(backupFolder, member, where);
    // Anything that is neither absent nor a file fails before its size is looked at.
    return entry.isAbsent() || (entry.isFile() && fitsFileLimit(entry.path, limit, what, where));
}

}  // namespace confbkp
