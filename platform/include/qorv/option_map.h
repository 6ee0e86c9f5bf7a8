// One section of a settings file, held in memory. A bool result is true on success; a false one leaves errno set.
#pragma once

#include <map>
#include <string>

namespace QORV::Backup {

class OptionMap {
public:
    /// Replaces what the map holds by the file's section. False when the file or the section is missing.
    /// A negative timeout waits for the file as long as it takes.
    bool optSectionLoad(const std::string& path, const std::string& section, int timeout);
    /// Adds an empty section to the file, which is made when missing, and loads it. A section that exists is emptied
    /// only when overwrite is set.
    bool optSectionCreate(const std::string& path, const std::string& section, bool overwrite);
    /// Writes the section back, whole or not at all. The file keeps its mode.
    bool optSectionSave() const;
    /// Writes the map as a section of any file. A section that exists is replaced only when overwrite is set.
    bool optSectionExport(const std::string& path, const std::string& section, bool overwrite) const;

    bool optSet(const std::string& key, const std::string& value);
    bool optSet(const std::string& key, const char* value) { return optSet(key, std::string(value)); }
    bool optSet(const std::string& key, bool value) { return optSet(key, value ? "true" : "false"); }
    bool optSet(const std::string& key, int value) { return optSet(key, std::to_string(value)); }
    bool optSet(const std::string& key, long long value) { return optSet(key, std::to_string(value)); }

    /// False, with the value untouched, when the key is absent or holds something of another type.
    bool optGet(const std::string& key, std::string& value, bool mustNotBeEmpty) const;
    bool optGet(const std::string& key, int& value) const;
    bool optGet(const std::string& key, long long& value) const;

    /// These give the fallback where optGet gives false.
    std::string optString(const std::string& key, std::string fallback) const;
    int optInt(const std::string& key, int fallback) const;
    bool optBool(const std::string& key, bool fallback) const;

private:
    std::string _path;
    std::string _section;
    std::map<std::string, std::string, std::less<>> _options;
};

}  // namespace QORV::Backup
