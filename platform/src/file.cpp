#include <unistd.h>

#include <filesystem>

#include <qorv/file.h>
#include <standin/call.h>
#include <standin/files.h>

using namespace standin;
namespace fs = std::filesystem;

int BRIKCFileExist(const char* path) {
    return path && access(path, F_OK) == 0;
}

int BRIKCFileCheckDir(const char* path) {
    std::error_code error;
    return path && fs::is_directory(path, error);
}

int BRIKCFileTouch(const char* path) {
    PLATFORM_CALL(-1, path);
    return appendToFile(path, "") ? 0 : fail(kErrIo);
}

int QORVFileCopy(const char* source, const char* target, int /*flags*/) {
    PLATFORM_CALL(-1, source, target);
    using enum fs::copy_options;
    std::error_code error;
    fs::copy(fs::weakly_canonical(source, error), target, recursive | overwrite_existing | copy_symlinks, error);
    errno = error.value();
    return error ? fail(kErrIo) : 0;
}
