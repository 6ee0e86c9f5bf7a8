#include "service/snmp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "settings/settings_record.h"
#include "util/file.h"
#include "util/strings.h"
#include "util/system.h"
#include "util/value_rules.h"

using namespace confbkp;

namespace {

using Conf = ConfbkpSNMPConf;
using ScopedConf = ScopedRecord<Conf, QORVConfbkpSNMPDestory>;

// The daemon reads the live file. While SNMP is off that holds only the fixed lines, and the saved file the rest.
constexpr char kLiveFile[] = "/etc/snmp/snmpd.conf";
constexpr char kSavedFile[] = "/etc/snmp/snmpd.conf.bak";

constexpr char kRunKey[] = "runsnmpd";
constexpr char kLocalCommunityKey[] = "snmp_local_community";
constexpr char kDefaultLocalCommunity[] = "plek";
constexpr std::string_view kCreateUser = "createuser";

constexpr int kLockFlags = 0x2006;
constexpr int kUnlockFlags = 0x2000;
constexpr int kLockSeconds = 5;

// The daemon's limits on a value and on a type's name. A restore holds to them; an export carries what the file holds.
constexpr size_t kLongestText = 1023;
constexpr size_t kLongestType = 7;

constexpr SettingRow<Conf> kRows[] = {
    {"SNMP_isEnableSNMP", &Conf::isEnableSNMP}, {"SNMP_V1V2cRocommunity", &Conf::v1v2cRocommunity},
    {"SNMP_V3Account", &Conf::v3Account},       {"SNMP_V3AuthType", &Conf::v3AuthType},
    {"SNMP_V3Password", &Conf::v3Password},     {"SNMP_V3PrivacyType", &Conf::v3PrivacyType},
    {"SNMP_V3PrivacyKey", &Conf::v3PrivacyKey}, {"SNMP_Nname", &Conf::sysName},
    {"SNMP_Location", &Conf::location},         {"SNMP_Contact", &Conf::contact},
};

/// A line of a key, a blank and one field's text.
struct ValueLine {
    const char* key;
    char* Conf::*field;
    const char* failure;
    /// The daemon reads further words of the line as more settings, such as the hosts that the community is for.
    bool isOneWord = false;
};

constexpr ValueLine kCommunityLines[] = {
    {"rocommunity", &Conf::v1v2cRocommunity, "Failed to Cannot write rocommunity!", true},
    {"rocommunity6", &Conf::v1v2cRocommunity, "Failed to Cannot write rocommunity6", true},
};
constexpr ValueLine kSystemLines[] = {
    {"sysName", &Conf::sysName, "Failed to Cannot write sysName!"},
    {"sysContact", &Conf::contact, "Failed to Cannot write sysContact!"},
    {"sysLocation", &Conf::location, "Failed to Cannot write szLocation!"},
};
// The IPv6 community only repeats the other.
constexpr ValueLine kLinesReadBack[] = {kCommunityLines[0], kSystemLines[0], kSystemLines[1], kSystemLines[2]};

// The words after "createuser", of which the last two are optional.
constexpr char* Conf::*kUserFields[] = {&Conf::v3Account, &Conf::v3AuthType, &Conf::v3Password, &Conf::v3PrivacyType,
                                        &Conf::v3PrivacyKey};
constexpr size_t kFewestUserWords = 3;

using Lines = std::vector<std::string>;

std::optional<Lines> fixedLines() {
    const auto setting = readSetting(kSystemSettings, kLocalCommunityKey);
    if (setting.isUnknown()) {
        LOG_PLATFORM_ERROR("Failed to read %s", kLocalCommunityKey);
        return std::nullopt;
    }
    const std::string community = setting.valueOr("").empty() ? kDefaultLocalCommunity : *setting;
    return Lines{"rocommunity " + community + " localhost", "includeDir /etc/snmp/config.d"};
}

void parseUser(const std::string& text, Conf& conf) {
    std::istringstream stream(text);
    std::vector<std::string> words(std::istream_iterator<std::string>(stream), {});
    if (words.size() < kFewestUserWords) {
        return;
    }
    words.resize(std::size(kUserFields));
    for (size_t i = 0; i < words.size(); ++i) {
        assignText(conf.*kUserFields[i], words[i]);
    }
}

void parseLine(const std::string& line, Conf& conf) {
    if (line.starts_with(kCreateUser)) {
        parseUser(line.substr(kCreateUser.size()), conf);
        return;
    }
    for (const ValueLine& known : kLinesReadBack) {
        if (const std::string start = std::string(known.key) + ' '; line.starts_with(start)) {
            assignText(conf.*known.field, line.substr(start.size()));
        }
    }
}

bool readFromSystem(Conf& conf) {
    const auto fixed = fixedLines();
    if (!fixed) {
        return false;
    }
    const auto isRunning = readSetting(kSystemSettings, kRunKey);
    if (isRunning.isUnknown()) {
        LOG_PLATFORM_ERROR("Failed to read %s", kRunKey);
        return false;
    }
    conf.isEnableSNMP = isYes(isRunning);
    const auto content = readFile(conf.isEnableSNMP ? kLiveFile : kSavedFile);
    if (!content && !conf.isEnableSNMP && errno == ENOENT) {
        assignText(conf.v1v2cRocommunity, "");
        return true;
    }
    if (!content) {
        LOG_ERROR("Fail to get szSNMPEnabled error!");
        return false;
    }
    for (const std::string& line : split(*content, '\n')) {
        if (std::ranges::find(*fixed, line) == fixed->end()) {
            parseLine(line, conf);
        }
    }
    return true;
}

bool exportRows(_tag_qorv_confbkp* h, Conf& conf) {
    std::vector<SettingRow<Conf>> present;
    std::ranges::copy_if(kRows, std::back_inserter(present), [&conf](const SettingRow<Conf>& row) {
        const auto* text = std::get_if<char * Conf::*>(&row.member);
        return !text || conf.**text;
    });
    return writeSettings(h, present, conf);
}

bool hasControlCharacter(std::string_view text) {
    constexpr unsigned char kDelete = 0x7F;
    return std::ranges::any_of(text, [](unsigned char c) { return c < ' ' || c == kDelete; });
}

bool isWord(std::string_view text, size_t longest) {
    return !text.empty() && text.size() <= longest && text.find(' ') == std::string_view::npos &&
           !hasControlCharacter(text);
}

bool addValueLines(std::span<const ValueLine> wanted, const Conf& conf, Lines& lines) {
    for (const auto& [key, field, failure, isOneWord] : wanted) {
        if (!(conf.*field)) {
            continue;
        }
        std::string value = conf.*field;
        const char* trimmed = hasControlCharacter(value) ? nullptr : BRIKCStrTrimSpace(value.data(), 0);
        // The community is a secret: the log names the line, never its value.
        const bool isWhole = trimmed && (!isOneWord || !*trimmed || isValueOf(ValueKind::Field, trimmed, key));
        if (!isWhole || std::string_view(trimmed).size() > kLongestText) {
            LOG_ERROR("Failed to save info to snmpd.conf");
            LOG_ERROR("%s", failure);
            return false;
        }
        lines.push_back(std::string(key) + ' ' + trimmed);
    }
    return true;
}

// The daemon tells the words apart by their place alone, so an empty one may only be followed by empty ones.
bool addUserLines(const Conf& conf, Lines& lines) {
    if (!conf.v3Account || !conf.v3Password) {
        return true;
    }
    if (!isWord(conf.v3Account, kLongestText) || !isWord(conf.v3Password, kLongestText)) {
        LOG_ERROR("Failed to Cannot write conf");
        return false;
    }
    const std::string privacyType = orEmpty(conf.v3PrivacyType);
    const std::string privacyKey = orEmpty(conf.v3PrivacyKey);
    const bool isTypeValid = privacyType.empty() ? privacyKey.empty() : isWord(privacyType, kLongestType);
    const bool isKeyValid = privacyKey.empty() || isWord(privacyKey, kLongestText);
    if (!isWord(authTypeOf(conf), kLongestType) || !isTypeValid || !isKeyValid) {
        LOG_ERROR("Failed to Cannot write the create user");
        return false;
    }
    lines.push_back(join(
        {std::string(kCreateUser), conf.v3Account, authTypeOf(conf), conf.v3Password, privacyType, privacyKey}, " "));
    lines.push_back(std::string("rouser ") + conf.v3Account);
    return true;
}

bool writeLines(const char* path, const Lines& lines, mode_t newMode) {
    StagedFile file(path, newMode);
    if (!file) {
        LOG_ERROR("Failed to Cannot open SNMPCONF!");
        return false;
    }
    if (!writeAll(file.fd(), join(lines, "\n") + '\n') || !file.commit()) {
        LOG_ERROR("Failed to Cannot write SNMPCONF!");
        return false;
    }
    return true;
}

bool writeFiles(bool isOn, const Lines& fixed, const Lines& all) {
    if (BRIKCFileLock(kLockFlags, kLockSeconds) == -1) {
        LOG_ERROR("Failed to Cannot lock snmp!");
        return false;
    }
    const ScopeExit unlock([] { BRIKCFileUnlock(kUnlockFlags); });
    // Each file is replaced whole, so that a restore that dies leaves no copy of the communities beside them.
    return writeLines(kLiveFile, isOn ? all : fixed, kSecretFile) &&
           writeLines(kSavedFile, all, harmlessModeOf(kSavedFile));
}

bool applyToSystem(const Conf& conf) {
    const auto fixed = fixedLines();
    if (!fixed) {
        return false;
    }
    Lines all = *fixed;
    if (!addValueLines(kCommunityLines, conf, all) || !addUserLines(conf, all) ||
        !addValueLines(kSystemLines, conf, all)) {
        return false;
    }
    if (!setSystemFlag(kRunKey, conf.isEnableSNMP)) {
        LOG_ERROR("Failed to set qorvinfo for snmpd!");
        return false;
    }
    return writeFiles(conf.isEnableSNMP, *fixed, all);
}

}  // namespace

int QORVConfbkpSNMPQuery(_tag_qorv_confbkp* h, ConfbkpSNMPConf* conf) {
    return queryRecord(h, conf, "SNMP_", kRows);
}

int QORVConfbkpSNMPDestory(ConfbkpSNMPConf* conf) {
    return releaseSettings(kRows, conf);
}

int QORVConfbkpSNMPExport(_tag_qorv_confbkp* h) {
    return exportRecord<ScopedConf>(h, readFromSystem, exportRows, {.read = "Cannot set the ConfSnmp."});
}

int QORVConfbkpSNMPImport(_tag_qorv_confbkp* h) {
    return importRecord<ScopedConf>(h, QORVConfbkpSNMPQuery, "Failed to QORVConfbkpSNMPQuery!", applyToSystem);
}
