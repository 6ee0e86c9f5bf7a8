#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include <qorv/error.h>
#include <standin/call.h>
#include <standin/changes.h>
#include <standin/files.h>
#include <standin/store.h>

namespace standin {
namespace {

// A key that cannot be a file name is filed under its hash, and the file's first line then gives the key.
constexpr char kHashedMark = '#';

bool isFileName(std::string_view key) {
    constexpr size_t kLongestName = 200;
    return !key.empty() && key.size() <= kLongestName && key[0] != '.' && key[0] != kHashedMark &&
           key.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

std::string Table::_folder() const {
    return std::string("/var/lib/standin/") + _name + '/';
}

std::string Table::_path(std::string_view key) const {
    return isFileName(key) ? _folder().append(key)
                           : _folder() + kHashedMark + std::to_string(std::hash<std::string_view>()(key));
}

bool Table::has(std::string_view key) const {
    return fileExists(_path(key));
}

Json::Value Table::get(std::string_view key) const {
    thread_local std::unordered_map<std::string, Json::Value> remembered;
    thread_local uint64_t mark = 0;
    if (!isUnchangedSince(mark)) {
        remembered = decltype(remembered)();
    }
    const auto [entry, isNew] = remembered.try_emplace(_path(key));
    if (const auto text = isNew ? readFile(entry->first) : std::nullopt) {
        entry->second = parseJson(std::string_view(*text).substr(isFileName(key) ? 0 : text->find('\n') + 1));
    }
    return entry->second;
}

bool Table::put(std::string_view key, const Json::Value& value) const {
    const std::string heading = isFileName(key) ? "" : toText(std::string(key)) + '\n';
    const bool isStored = writeFile(_path(key), heading + toText(value) + '\n', 0600);
    noteChange();
    return isStored;
}

bool Table::erase(std::string_view key) const {
    const bool isErased = removeFile(_path(key));
    noteChange();
    return isErased;
}

std::vector<std::string> Table::keys() const {
    std::vector<std::string> found;
    std::error_code noFolder;
    for (const auto& entry : std::filesystem::directory_iterator(_folder(), noFolder)) {
        std::string name = entry.path().filename();
        if (name[0] == kHashedMark) {
            found.push_back(parseJson(readFile(entry.path()).value_or("")).asString());
        } else if (name[0] != '.') {
            found.push_back(std::move(name));
        }
    }
    std::ranges::sort(found);
    return found;
}

int getSetting(const char* name, int* value) {
    const Json::Value stored = kSettings.get(name);
    if (stored.isNull()) {
        return fail(kErrNotFound);
    }
    *value = stored.asInt();
    return 0;
}

int getSetting(const char* name, char* buffer, size_t size) {
    const Json::Value stored = kSettings.get(name);
    if (stored.isNull()) {
        return fail(kErrNotFound);
    }
    return copyOut(stored.asString(), buffer, size) ? 0 : fail(kErrBadArgument);
}

int setSetting(const char* name, const Json::Value& value) {
    return kSettings.put(name, value) ? 0 : -1;
}

}  // namespace standin
