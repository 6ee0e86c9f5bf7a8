#include <cerrno>
#include <charconv>

#include <qorv/keyfile.h>
#include <qorv/option_map.h>
#include <standin/call.h>
#include <standin/hash.h>

using namespace standin;

namespace {

template <class Number>
bool parseWhole(std::string_view text, Number& value) {
    Number number{};
    const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
    const bool isNumber = error == std::errc() && end == text.end();
    if (isNumber) {
        value = number;
    }
    return isNumber;
}

}  // namespace

namespace QORV::Backup {

bool OptionMap::optSectionLoad(const std::string& path, const std::string& section, int /*timeout*/) {
    PLATFORM_CALL_NAMED("OptionMap::optSectionLoad", false, path, section);
    BRIKSZHASH stored;
    BRIKSZHASH* into = &stored;
    const int found = BRIKCFileGetSection(path.c_str(), section.c_str(), &into);
    if (found == 0) {
        errno = ENODATA;
        return fail(kErrNotFound, false);
    }
    if (found < 0) {
        return false;
    }
    _path = path;
    _section = section;
    _options = std::move(stored.pairs);
    return true;
}

bool OptionMap::optSectionCreate(const std::string& path, const std::string& section, bool overwrite) {
    PLATFORM_CALL_NAMED("OptionMap::optSectionCreate", false, path, section);
    const bool isThere = OptionMap().optSectionExport(path, section, overwrite) || BRIKCErrGet() == kErrExists;
    return isThere && optSectionLoad(path, section, -1);
}

bool OptionMap::optSectionSave() const {
    PLATFORM_CALL_NAMED("OptionMap::optSectionSave", false, _path, _section);
    return _path.empty() ? fail(kErrBadArgument, false) : optSectionExport(_path, _section, true);
}

bool OptionMap::optSectionExport(const std::string& path, const std::string& section, bool overwrite) const {
    PLATFORM_CALL_NAMED("OptionMap::optSectionExport", false, path, section);
    const BRIKSZHASH pairs{_options};
    if (BRIKCFileAddSection(path.c_str(), section.c_str(), &pairs, nullptr) == 0) {
        return true;
    }
    return overwrite && BRIKCErrGet() == kErrExists &&
           BRIKCFileSetSection(path.c_str(), section.c_str(), nullptr, &pairs, nullptr) == 0;
}

bool OptionMap::optSet(const std::string& key, const std::string& value) {
    PLATFORM_CALL_NAMED("OptionMap::optSet", false, key);
    _options[key] = value;
    return true;
}

bool OptionMap::optGet(const std::string& key, std::string& value, bool mustNotBeEmpty) const {
    const auto option = _options.find(key);
    if (option == _options.end() || (mustNotBeEmpty && option->second.empty())) {
        return false;
    }
    value = option->second;
    return true;
}

bool OptionMap::optGet(const std::string& key, int& value) const {
    return parseWhole(optString(key, ""), value);
}

bool OptionMap::optGet(const std::string& key, long long& value) const {
    return parseWhole(optString(key, ""), value);
}

std::string OptionMap::optString(const std::string& key, std::string fallback) const {
    optGet(key, fallback, false);
    return fallback;
}

int OptionMap::optInt(const std::string& key, int fallback) const {
    optGet(key, fallback);
    return fallback;
}

bool OptionMap::optBool(const std::string& key, bool fallback) const {
    const std::string text = optString(key, "");
    return text == "true" || (fallback && text != "false");
}

}  // namespace QORV::Backup
