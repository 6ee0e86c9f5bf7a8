#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <qorv/keyfile.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/hash.h>

using namespace standin;

namespace {

constexpr char kQuotedFormat[] = "%s=\"%s\"\n";
constexpr char kSectionFormat[] = "\t%s=%s\n";

// Between quotes a backslash escapes itself, the quote and line breaks; a bare value is taken as it stands.
std::string escape(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        if (c == '\\' || c == '"' || c == '\n' || c == '\r') {
            escaped += '\\';
        }
        escaped += c == '\n' ? 'n' : c == '\r' ? 'r' : c;
    }
    return escaped;
}

std::string decode(std::string_view stored) {
    if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"') {
        return std::string(stored);
    }
    std::string value;
    for (size_t i = 1; i + 1 < stored.size(); ++i) {
        const bool isEscaped = stored[i] == '\\' && i + 2 < stored.size();
        const char c = stored[isEscaped ? ++i : i];
        value += isEscaped && c == 'n' ? '\n' : isEscaped && c == 'r' ? '\r' : c;
    }
    return value;
}

bool canStandBare(std::string_view text) {
    return trim(text) == text && !text.starts_with('"') && text.find_first_of("\r\n") == std::string_view::npos;
}

bool isKey(std::string_view key) {
    return !key.empty() && canStandBare(key) && key.find('=') == std::string_view::npos &&
           key.find_first_of("[#;") != 0;
}

struct Line {
    std::string text;  // As in the file, without its line feed.
    std::optional<std::string> section;
    std::string key;
    std::string value;

    explicit Line(std::string_view raw) : text(raw) {
        const std::string_view line = trim(raw);
        if (line.starts_with('[') && line.ends_with(']')) {
            section = line.substr(1, line.size() - 2);
        } else if (const size_t equals = line.find('='); equals != line.npos && isKey(trim(line.substr(0, equals)))) {
            key = trim(line.substr(0, equals));
            value = decode(trim(line.substr(equals + 1)));
        }
    }
};

using Lines = std::vector<Line>;
using Range = std::pair<Lines::iterator, Lines::iterator>;

std::optional<Line> pairLine(std::string_view key, std::string_view value, const char* lineFormat) {
    std::string text = lineFormat ? lineFormat : kQuotedFormat;
    const size_t keyAt = text.find("%s");
    const size_t valueAt = text.rfind("%s");
    if (!isKey(key) || keyAt == valueAt) {
        return fail(kErrBadArgument, std::nullopt);
    }
    const bool isQuoted = text[valueAt - 1] == '"';
    text.replace(valueAt, 2,
                 isQuoted              ? escape(value)
                 : canStandBare(value) ? std::string(value)
                                       : '"' + escape(value) + '"');
    text.replace(keyAt, 2, key);
    return Line(text.substr(0, text.find('\n')));
}

std::optional<Lines> load(const char* path) {
    const auto content = path ? readFile(path) : std::nullopt;
    if (!content) {
        return fail(errno == ENOENT ? kErrNotFound : kErrIo, std::nullopt);
    }
    Lines lines;
    for (std::string_view rest = *content; !rest.empty();) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        lines.emplace_back(line);
        rest.remove_prefix(std::min(line.size() + 1, rest.size()));
    }
    return lines;
}

// Applies a change, which tells whether it succeeded, to a file that need not exist yet.
template <class Change>
int edit(const char* path, Change change) {
    if (!path) {
        return fail(kErrBadArgument);
    }
    const Lock lock("keyfile");
    auto lines = fileExists(path) ? load(path) : Lines();
    if (!lines || !change(*lines)) {
        return -1;
    }
    std::string content;
    for (const Line& line : *lines) {
        content += line.text + '\n';
    }
    return writeFile(path, content) ? 0 : -1;
}

Range whole(Lines& lines) {
    return {lines.begin(), lines.end()};
}

// The lines after the section's heading.
std::optional<Range> findSection(Lines& lines, const std::string& name) {
    const auto heading = std::ranges::find(lines, name, &Line::section);
    if (heading == lines.end()) {
        return std::nullopt;
    }
    return Range{heading + 1, std::find_if(heading + 1, lines.end(), [](const Line& line) { return line.section; })};
}

Lines::iterator findKey(Range range, std::string_view key) {
    return key.empty() ? range.second : std::ranges::find(range.first, range.second, key, &Line::key);
}

int getValue(Range range, const char* key, char* value, size_t size) {
    const auto line = findKey(range, key);
    copyOut(line == range.second ? "" : line->value, value, size);
    return line == range.second ? 0 : 1;
}

bool setValue(Lines& lines, Range range, const char* key, const char* value, const char* lineFormat) {
    const auto line = key && value ? pairLine(key, value, lineFormat) : std::nullopt;
    if (!line) {
        return fail(kErrBadArgument, false);
    }
    if (const auto old = findKey(range, key); old != range.second) {
        *old = *line;
    } else {
        lines.insert(range.second, *line);
    }
    return true;
}

int collectPairs(Range range, BRIKSZHASH** pairs) {
    if (!pairs || !*pairs) {
        return fail(kErrBadArgument);
    }
    int count = 0;
    for (auto line = range.first; line != range.second; ++line) {
        if (!line->key.empty()) {
            (*pairs)->pairs[line->key] = line->value;
            ++count;
        }
    }
    return count;
}

bool insertSection(Lines& lines, Lines::iterator place, const std::string& name, const BRIKSZHASH& pairs,
                   const char* lineFormat) {
    if (name.find_first_of("\r\n") != std::string::npos) {
        return fail(kErrBadArgument, false);
    }
    Lines section{Line('[' + name + ']')};
    for (const auto& [key, value] : pairs.pairs) {
        const auto line = pairLine(key, value, lineFormat);
        if (!line) {
            return false;
        }
        section.push_back(*line);
    }
    lines.insert(place, section.begin(), section.end());
    return true;
}

std::map<int, Lock> heldLocks;

}  // namespace

int BRIKCFileGetKeyValue(const char* path, const char* key, char* value, size_t size, int /*flags*/) {
    PLATFORM_CALL(-1, path, key);
    auto lines = load(path);
    return lines ? getValue(whole(*lines), key, value, size) : -1;
}

int BRIKCFileCheckKeyValue(const char* path, const char* key, const char* value, int /*flags*/) {
    PLATFORM_CALL(0, path, key);
    Lines lines = load(path).value_or(Lines());
    const auto line = findKey(whole(lines), key);
    return line != lines.end() && line->value == value;
}

int BRIKCFileGetPair(const char* path, BRIKSZHASH** pairs) {
    PLATFORM_CALL(-1, path);
    auto lines = load(path);
    return lines ? collectPairs(whole(*lines), pairs) : -1;
}

int BRIKCFileGetKeys(const char* path, int /*flags*/, BRIKSZHASH** pairs, const char* separator) {
    PLATFORM_CALL(-1, path);
    return std::string_view(separator) == "=" ? BRIKCFileGetPair(path, pairs) : fail(kErrNotSupported);
}

int BRIKCFileSetKeyValue(const char* path, const char* key, const char* value, const char* lineFormat) {
    PLATFORM_CALL(-1, path, key);
    return edit(path, [&](Lines& lines) { return setValue(lines, whole(lines), key, value, lineFormat); });
}

int BRIKCFileRemoveKey(const char* path, const char* key) {
    PLATFORM_CALL(-1, path, key);
    return edit(path, [key](Lines& lines) {
        std::erase_if(lines, [key](const Line& line) { return !line.key.empty() && line.key == key; });
        return true;
    });
}

int BRIKCINFOSetKeyValue(const char* key, const char* value) {
    PLATFORM_CALL(-1, key);
    if (value && std::strlen(value) > kLongestSystemValue) {
        return fail(kErrBadArgument);
    }
    return BRIKCFileSetKeyValue(kSystemSettings, key, value, nullptr);
}

int BRIKCINFORemoveKey(const char* key) {
    PLATFORM_CALL(-1, key);
    return BRIKCFileRemoveKey(kSystemSettings, key);
}

int BRIKCFileGetSectionValue(const char* path, const char* section, const char* key, char* value, size_t size) {
    PLATFORM_CALL(-1, path, section, key);
    auto lines = load(path);
    return lines ? getValue(findSection(*lines, section).value_or(Range()), key, value, size) : -1;
}

int BRIKCFileSetSectionValue(const char* path, const char* section, const char* key, const char* value) {
    PLATFORM_CALL(-1, path, section, key);
    return edit(path, [&](Lines& lines) {
        return (findSection(lines, section) || insertSection(lines, lines.end(), section, {}, nullptr)) &&
               setValue(lines, *findSection(lines, section), key, value, kSectionFormat);
    });
}

int BRIKCFileEnumSection(const char* path, BRIKSZLIST** names) {
    PLATFORM_CALL(-1, path);
    const auto lines = load(path);
    if (!lines) {
        return -1;
    }
    std::vector<std::string> found;
    for (const Line& line : *lines) {
        if (line.section) {
            found.push_back(*line.section);
        }
    }
    return pushAll(found, names);
}

int BRIKCFileGetSection(const char* path, const char* section, BRIKSZHASH** pairs) {
    PLATFORM_CALL(-1, path, section);
    auto lines = load(path);
    if (!lines) {
        return -1;
    }
    const auto range = findSection(*lines, section);
    if (!range) {
        return 0;
    }
    return collectPairs(*range, pairs) < 0 ? -1 : 1;
}

int BRIKCFileAddSection(const char* path, const char* section, const BRIKSZHASH* pairs, const char* lineFormat) {
    PLATFORM_CALL(-1, path, section);
    return edit(path, [&](Lines& lines) {
        return findSection(lines, section) ? fail(kErrExists, false)
                                           : insertSection(lines, lines.end(), section, *pairs, lineFormat);
    });
}

int BRIKCFileSetSection(const char* path, const char* section, const char* newName, const BRIKSZHASH* pairs,
                        const char* lineFormat) {
    PLATFORM_CALL(-1, path, section);
    return edit(path, [&](Lines& lines) {
        const auto range = findSection(lines, section);
        if (!range) {
            return fail(kErrNotFound, false);
        }
        const auto place = lines.erase(range->first - 1, range->second);
        return insertSection(lines, place, newName ? newName : section, *pairs, lineFormat);
    });
}

int BRIKCFileLock(int flags, int seconds) {
    PLATFORM_CALL(-1, flags);
    const int id = flags >> 8;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!heldLocks.try_emplace(id, "settings-" + std::to_string(id), false).first->second.isHeld()) {
        heldLocks.erase(id);
        if (std::chrono::steady_clock::now() >= deadline) {
            return fail(kErrBusy);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

int BRIKCFileUnlock(int flags) {
    const Call call(__func__, flags);
    return heldLocks.erase(flags >> 8) ? 0 : fail(kErrBadArgument);
}
