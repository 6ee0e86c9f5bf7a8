#include <unistd.h>

#include <algorithm>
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

int BRIKCFileEnumDir(const char* folder, const char* filter, BRIKSZLIST** names, int type) {
    PLATFORM_CALL(-1, folder, filter, type);
    if (!folder || (type != kEnumFiles && type != kEnumAllFiles)) {
        return fail(kErrBadArgument);
    }
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; entry != end; entry.increment(error)) {
        std::string name = entry->path().filename();
        std::error_code brokenLink;
        if (entry->is_regular_file(brokenLink) && (!filter || name.starts_with(filter)) &&
            (type == kEnumAllFiles || !name.starts_with('.'))) {
            found.push_back(std::move(name));
        }
    }
    if (error) {
        return fail(error == std::errc::no_such_file_or_directory ? kErrNotFound : kErrIo);
    }
    std::ranges::sort(found);
    return pushAll(found, names);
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
