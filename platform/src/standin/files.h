// File and text routines that the whole stand-in uses.
#pragma once

#include <json/value.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qorv/strings.h>

namespace standin {

/// While a Batch lives on this thread, readFile, writeFile, removeFile and fileExists see and make its changes; nothing
/// else does until it commits.
std::optional<std::string> readFile(const std::string& path);
/// Replaces the file in one step and makes missing folders. A file that exists keeps its mode.
bool writeFile(const std::string& path, std::string_view content, mode_t mode = 0644);
/// False when there was no such file.
bool removeFile(const std::string& path);
bool fileExists(const std::string& path);
bool appendToFile(const std::string& path, std::string_view content);

/// Holds the named lock, against all other processes, for as long as it lives.
class Lock {
public:
    explicit Lock(const std::string& name, bool wait = true);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    bool isHeld() const { return _isHeld; }

private:
    int _fd;
    bool _isHeld;
};

/// Makes the changes to files that this thread asks for while it lives one change, whole or not at all, under kill -9
/// and a full disk alike: each new content is staged beside its target, so that a full disk fails the change before
/// anything moved; a journal then names the steps, renames and removals that need no room, and they follow. What a
/// death cuts short after that is finished by the next batch, or by settle() in any process. Batches nest: an inner
/// one joins the outermost, which alone commits. One batch at a time runs on the appliance; take it before any other
/// lock of the stand-in.
class Batch {
public:
    Batch();
    /// Drops what was staged, unless it was committed.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    /// True when every change took place; false, with the platform error set, when none did, or when the file system
    /// failed a step after the journal, whose rest the next batch then takes. An inner batch gives true unless a change
    /// failed to stage: the outermost has the last word.
    bool commit();
    /// Renames a file or folder with the rest; a source that is missing then is passed over. A later change of the
    /// target takes the place of the move.
    void move(const std::string& from, const std::string& to);

    struct Step {
        std::string target;
        std::string source;  ///< Empty for a removal.
        std::string hash;    ///< Of the content, for a staged one; empty for a move.
    };

private:
    friend std::optional<std::string> readFile(const std::string& path);
    friend bool writeFile(const std::string& path, std::string_view content, mode_t mode);
    friend bool removeFile(const std::string& path);
    friend bool fileExists(const std::string& path);

    static Batch* _current();
    Step* _stepFor(const std::string& target);
    void _add(Step step);

    Batch* _outermost;
    std::optional<Lock> _lock;
    std::vector<Step> _steps;
    bool _isBroken = false;
    bool _isDone = false;
};

/// Finishes a batch that a dead process left half-done. It runs by itself whenever another process has changed
/// something, before this one reads.
void settle();

std::string toText(const Json::Value& value);
/// Null for a text that is not JSON.
Json::Value parseJson(std::string_view text);

/// Hands a text to a caller's buffer. False, with the text cut, when it does not fit.
bool copyOut(std::string_view text, char* buffer, size_t size);
/// A copy that the caller frees.
char* copyOf(std::string_view text);
/// Appends the texts to a caller's list and gives their number, or -1.
int pushAll(const std::vector<std::string>& texts, BRIKSZLIST** list);
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string_view trim(std::string_view text);
/// The form of a text in which letter case makes no difference.
std::string foldCase(std::string_view text);
std::string randomId();

}  // namespace standin
