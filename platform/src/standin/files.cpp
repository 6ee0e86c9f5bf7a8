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
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <qorv/error.h>
#include <standin/call.h>
#include <standin/changes.h>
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

namespace {

std::optional<std::string> readWhole(const std::string& path) {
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

// Beside the target, so that the rename stays on its file system; a dot name, which no listing of the stand-in takes.
std::string stage(const std::string& path, std::string_view content, mode_t mode) {
    static std::atomic<unsigned> made = 0;
    std::string staged =
        std::filesystem::path(path).replace_filename(".new-" + std::to_string(gettid()) + '-' + std::to_string(made++));
    const int fd = openMakingFolders(staged, O_WRONLY | O_TRUNC, mode);
    if (fd >= 0 && writeAndClose(fd, content) && chmod(staged.c_str(), mode) == 0) {
        return staged;
    }
    unlink(staged.c_str());
    return "";
}

std::string hashOf(std::string_view content) {
    return std::to_string(std::hash<std::string_view>()(content));
}

// The mode of the regular file there, if there is one.
std::optional<mode_t> modeOf(const std::string& path) {
    struct stat old {};
    return stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? std::optional<mode_t>(old.st_mode & ALLPERMS)
                                                                 : std::nullopt;
}

}  // namespace

std::optional<std::string> readFile(const std::string& path) {
    if (Batch* batch = Batch::_current()) {
        if (const Batch::Step* step = batch->_stepFor(path)) {
            return step->source.empty() ? std::nullopt : readWhole(step->source);
        }
    }
    return readWhole(path);
}

bool fileExists(const std::string& path) {
    if (Batch* batch = Batch::_current()) {
        if (const Batch::Step* step = batch->_stepFor(path)) {
            return !step->source.empty();
        }
    }
    return access(path.c_str(), F_OK) == 0;
}

bool writeFile(const std::string& path, std::string_view content, mode_t mode) {
    Batch* batch = Batch::_current();
    const Batch::Step* before = batch ? batch->_stepFor(path) : nullptr;
    const std::optional<mode_t> old = modeOf(before && !before->source.empty() ? before->source : path);
    const std::string staged = stage(path, content, old.value_or(mode));
    if (staged.empty()) {
        if (batch) {
            batch->_isBroken = true;
        }
        return fail(kErrIo, false);
    }
    if (batch) {
        batch->_add({path, staged, hashOf(content)});
        return true;
    }
    if (putInPlace(staged, path, old.has_value())) {
        return true;
    }
    unlink(staged.c_str());
    return fail(kErrIo, false);
}

bool removeFile(const std::string& path) {
    Batch* batch = Batch::_current();
    if (!batch) {
        return unlink(path.c_str()) == 0;
    }
    if (!fileExists(path)) {
        return false;
    }
    batch->_add({path});
    return true;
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

namespace {

constexpr char kBatchJournal[] = "/var/lib/standin/batch";

thread_local Batch* currentBatch = nullptr;

// A source that is gone was moved already. A test can hold the process at the pause, which for a replaced file lies
// between the exchange and the removal of the old content.
bool take(const Batch::Step& step, const char* pause = nullptr) {
    const auto paused = [pause](bool isTaken) {
        if (pause) {
            pauseIfHeld(pause);
        }
        return isTaken;
    };
    if (step.source.empty()) {
        return paused(unlink(step.target.c_str()) == 0 || errno == ENOENT);
    }
    if (!step.hash.empty() && access(step.target.c_str(), F_OK) == 0 &&
        renameat2(AT_FDCWD, step.source.c_str(), AT_FDCWD, step.target.c_str(), RENAME_EXCHANGE) == 0) {
        return paused(true) && unlink(step.source.c_str()) == 0;
    }
    return paused(rename(step.source.c_str(), step.target.c_str()) == 0 || errno == ENOENT);
}

// After an exchange the old content waits at the staged name, so a staged file whose content is not the new one is
// removed, not put in place.
bool takeAgain(const Batch::Step& step) {
    if (step.hash.empty()) {
        return take(step);
    }
    const auto staged = readWhole(step.source);
    if (staged && hashOf(*staged) != step.hash) {
        return unlink(step.source.c_str()) == 0;
    }
    return !staged || take(step);
}

Json::Value journalOf(const std::vector<Batch::Step>& steps) {
    Json::Value journal(Json::arrayValue);
    for (const Batch::Step& step : steps) {
        Json::Value& entry = journal.append(Json::arrayValue);
        entry.append(step.target);
        entry.append(step.source);
        entry.append(step.hash);
    }
    return journal;
}

// Under the batch lock. False, with the journal kept for the next try, when a step cannot be taken.
bool finishJournal() {
    const auto text = readWhole(kBatchJournal);
    if (!text) {
        return true;
    }
    for (const Json::Value& entry : parseJson(*text)) {
        if (!takeAgain({entry[0].asString(), entry[1].asString(), entry[2].asString()})) {
            return false;
        }
    }
    unlink(kBatchJournal);
    noteChange();
    return true;
}

}  // namespace

Batch::Batch() : _outermost(currentBatch ? currentBatch : this) {
    if (_outermost == this) {
        _lock.emplace("batch");
        _isBroken = !_lock->isHeld() || !finishJournal();
        currentBatch = this;
    }
}

Batch::~Batch() {
    if (_outermost != this) {
        return;
    }
    currentBatch = nullptr;
    if (!_isDone) {
        for (const Step& step : _steps) {
            if (!step.hash.empty()) {
                unlink(step.source.c_str());
            }
        }
        noteChange();
    }
}

Batch* Batch::_current() {
    return currentBatch;
}

Batch::Step* Batch::_stepFor(const std::string& target) {
    const auto found = std::ranges::find(_outermost->_steps, target, &Step::target);
    return found == _outermost->_steps.end() ? nullptr : &*found;
}

void Batch::_add(Step step) {
    if (Step* earlier = _stepFor(step.target)) {
        if (!earlier->hash.empty()) {
            unlink(earlier->source.c_str());
        }
        _outermost->_steps.erase(_outermost->_steps.begin() + (earlier - _outermost->_steps.data()));
    }
    _outermost->_steps.push_back(std::move(step));
}

void Batch::move(const std::string& from, const std::string& to) {
    _add({to, from});
}

bool Batch::commit() {
    if (_outermost != this || _isBroken) {
        return !_outermost->_isBroken || fail(kErrIo, false);
    }
    _isDone = true;
    if (_steps.size() < 2) {
        return std::ranges::all_of(_steps, [](const Step& step) { return take(step); }) || fail(kErrIo, false);
    }
    const std::string journal = stage(kBatchJournal, toText(journalOf(_steps)), 0600);
    if (journal.empty() || rename(journal.c_str(), kBatchJournal) != 0) {
        unlink(journal.c_str());
        _isDone = false;
        return fail(kErrIo, false);
    }
    noteChange();
    for (size_t i = 0; i < _steps.size(); ++i) {
        if (!take(_steps[i], i == 0 ? "Batch::commit" : nullptr)) {
            return fail(kErrIo, false);
        }
    }
    unlink(kBatchJournal);
    noteChange();
    return true;
}

void settle() {
    if (!currentBatch && access(kBatchJournal, F_OK) == 0) {
        const Lock lock("batch");
        finishJournal();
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
