#include <fcntl.h>
#include <json/reader.h>
#include <json/writer.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unicase.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <qorv/error.h>
#include <standin/call.h>
#include <standin/files.h>

namespace standin {
namespace {

int openMakingFolders(const std::string& path, int flags, mode_t mode) {
    const int fd = open(path.c_str(), flags | O_CREAT | O_CLOEXEC, mode);
    if (fd >= 0 || errno != ENOENT) {
        return fd;
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return open(path.c_str(), flags | O_CREAT | O_CLOEXEC, mode);
}

bool writeAndClose(int fd, std::string_view content) {
    const bool isWhole = write(fd, content.data(), content.size()) == std::ssize(content);
    return close(fd) == 0 && isWhole;
}

// An exchange is as atomic as a rename over the old file, and does not make ext4 write the new one out at once.
bool putInPlace(const std::string& staged, const std::string& path, bool isReplacing) {
    if (isReplacing && renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        return unlink(staged.c_str()) == 0;
    }
    return rename(staged.c_str(), path.c_str()) == 0;
}

}  // namespace

std::optional<std::string> readFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    std::array<char, 4096> block;
    ssize_t size = 0;
    while ((size = read(fd, block.data(), block.size())) > 0) {
        content.append(block.data(), size);
    }
    close(fd);
    return size == 0 ? std::optional(std::move(content)) : std::nullopt;
}

bool writeFile(const std::string& path, std::string_view content, mode_t mode) {
    struct stat old {};
    const bool isReplacing = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (isReplacing) {
        mode = old.st_mode & ALLPERMS;
    }
    const std::string staged = std::filesystem::path(path).replace_filename(".new-" + std::to_string(gettid()));
    const int fd = openMakingFolders(staged, O_WRONLY | O_TRUNC, mode);
    if (fd >= 0 && writeAndClose(fd, content) && chmod(staged.c_str(), mode) == 0 &&
        putInPlace(staged, path, isReplacing)) {
        return true;
    }
    unlink(staged.c_str());
    return fail(kErrIo, false);
}

bool appendToFile(const std::string& path, std::string_view content) {
    const int fd = openMakingFolders(path, O_WRONLY | O_APPEND, 0644);
    return fd >= 0 && writeAndClose(fd, content);
}

Lock::Lock(const std::string& name, bool wait)
    : _fd(openMakingFolders("/run/lock/" + name, O_RDONLY, 0644)),
      _isHeld(_fd >= 0 && flock(_fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) {}

Lock::~Lock() {
    if (_fd >= 0) {
        close(_fd);
    }
}

std::string toText(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value);
}

Json::Value parseJson(std::string_view text) {
    thread_local const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    Json::Value value;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &value, nullptr) ? value : Json::Value();
    } catch (const Json::Exception&) {
        return {};
    }
}

bool copyOut(std::string_view text, char* buffer, size_t size) {
    if (size > 0) {
        buffer[text.copy(buffer, size - 1)] = '\0';
    }
    return text.size() < size;
}

char* copyOf(std::string_view text) {
    return strndup(text.empty() ? "" : text.data(), text.size());
}

int pushAll(const std::vector<std::string>& texts, BRIKSZLIST** list) {
    const auto pushed = [list](const std::string& text) { return BRIKCSzListPush(list, text.c_str()) >= 0; };
    return std::ranges::all_of(texts, pushed) ? static_cast<int>(texts.size()) : -1;
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            pieces.emplace_back(text.substr(start, end - start));
        }
        start = end + separator.size();
    }
    return pieces;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n\v\f\r";
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

std::string foldCase(std::string_view text) {
    std::string folded(text);
    if (std::ranges::all_of(text, isascii)) {
        std::ranges::transform(folded, folded.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
        return folded;
    }
    size_t size = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (uint8_t* result = u8_casefold(bytes, text.size(), nullptr, nullptr, nullptr, &size)) {
        folded.assign(result, result + size);
        free(result);
    }
    return folded;
}

std::string randomId() {
    std::array<unsigned char, 8> bytes;
    std::array<char, 2 * bytes.size() + 1> hex;
    randombytes_buf(bytes.data(), bytes.size());
    return sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
}

}  // namespace standin
