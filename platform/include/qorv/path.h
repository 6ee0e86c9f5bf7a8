// Paths, temporary files and lock files. A failure leaves its reason in errno.
#pragma once

#include <sys/types.h>

#include <string>

namespace QORV::Backup {

namespace Path {

std::string join(const std::string& folder, const std::string& name);
std::string basename(const std::string& path);
std::string dirname(const std::string& path);

/// Opens the lock file that all processes know by this name. Negative on failure.
int createIpcLockFile(const std::string& name);

}  // namespace Path

/// A new empty file of mode 0600, whose path is the prefix and six letters or digits. An empty prefix stands for /tmp/.
class ScopedTempFile {
public:
    ScopedTempFile(const std::string& prefix, bool removeAtEnd);
    ~ScopedTempFile();
    ScopedTempFile(const ScopedTempFile&) = delete;
    ScopedTempFile& operator=(const ScopedTempFile&) = delete;

    bool isValid() const { return !_path.empty(); }
    const std::string& getPath() const { return _path; }
    /// Moves the file over the target, where it stays.
    bool rename(const std::string& target);

private:
    std::string _path;
    bool _removeAtEnd;
};

}  // namespace QORV::Backup

/// Copies exactly count bytes from the position of one descriptor to that of another. Negative on failure.
extern "C" int QORVCopyFileFd(int source, int target, off_t count, int flags, int reserved);
