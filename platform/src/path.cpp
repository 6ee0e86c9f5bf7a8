#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <filesystem>

#include <qorv/path.h>
#include <standin/call.h>
#include <standin/files.h>

using namespace standin;
namespace fs = std::filesystem;

namespace QORV::Backup {

std::string Path::join(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

std::string Path::basename(const std::string& path) {
    return fs::path(path).filename();
}

std::string Path::dirname(const std::string& path) {
    return fs::path(path).has_parent_path() ? fs::path(path).parent_path() : ".";
}

int Path::createIpcLockFile(const std::string& name) {
    PLATFORM_CALL_NAMED("Path::createIpcLockFile", -1, name);
    const std::string path = join("/run/lock", name);
    return appendToFile(path, "") ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : fail(kErrIo);
}

ScopedTempFile::ScopedTempFile(const std::string& prefix, bool removeAtEnd) : _removeAtEnd(removeAtEnd) {
    const Call call("ScopedTempFile::ScopedTempFile", prefix);
    std::string pattern = (prefix.empty() ? "/tmp/" : prefix) + "XXXXXX";
    if (const int fd = call.fails() ? -1 : mkostemp(pattern.data(), O_CLOEXEC); fd >= 0) {
        close(fd);
        _path = std::move(pattern);
    }
}

ScopedTempFile::~ScopedTempFile() {
    if (isValid() && _removeAtEnd) {
        unlink(_path.c_str());
    }
}

bool ScopedTempFile::rename(const std::string& target) {
    PLATFORM_CALL_NAMED("ScopedTempFile::rename", false, target);
    if (::rename(_path.c_str(), target.c_str()) != 0) {
        return fail(kErrIo, false);
    }
    _path = target;
    _removeAtEnd = false;
    return true;
}

}  // namespace QORV::Backup

int QORVCopyFileFd(int source, int target, off_t count, int /*flags*/, int /*reserved*/) {
    PLATFORM_CALL(-1);
    while (count > 0) {
        const ssize_t copied = TEMP_FAILURE_RETRY(sendfile(target, source, nullptr, count));
        if (copied <= 0) {
            return fail(kErrIo);
        }
        count -= copied;
    }
    return 0;
}
