#include <map>
#include <string_view>

#include <qorv/conf.h>
#include <qorv/region.h>

#include <qorvconf-backup/service/region.h>

#include "settings/config_rows.h"
#include "settings/settings_record.h"
#include "util/json.h"
#include "util/outcome.h"
#include "util/strings.h"
#include "util/system.h"
#include "util/value_rules.h"

using namespace confbkp;

namespace {

constexpr char kNtpEnableRow[] = "REGION_ntp_enable";
constexpr char kNtpRunServerRow[] = "REGION_ntp_run_server";
constexpr char kNtpServerRow[] = "REGION_ntp_server";
constexpr char kZoneRow[] = "REGION_timezone";
constexpr char kLanguageRow[] = "REGION_lang_language";
constexpr char kMailLanguageRow[] = "REGION_lang_maillang";
constexpr char kCodePageRow[] = "REGION_lang_codepage";
constexpr char kFormatRow[] = "REGION_date_time_format";

constexpr char kLanguageKey[] = "language";
constexpr char kMailLanguageKey[] = "maillang";
constexpr char kCodePageKey[] = "codepage";

constexpr char kFormatApi[] = "QORV.Core.Region.NTP.DateTimeFormat";
constexpr int kFormatApiVersion = 1;
constexpr size_t kZoneSize = 256;

// Each source that cannot be read fails the export: a backup without the setting would restore nothing in its place.
bool addNtp(SettingBatch& batch) {
    QORVNtpConf ntp{};
    if (QORVNtpGet(&ntp) != 0) {
        LOG_ERROR("Failed to QORVNtpGet");
        return false;
    }
    batch.add(kNtpEnableRow, ntp.enable ? "ntp" : "manual");
    batch.add(kNtpRunServerRow, ntp.runAsServer ? "yes" : "no");
    SettingField(ntp.server).addTo(batch, kNtpServerRow);
    return true;
}

bool addZone(SettingBatch& batch) {
    char zone[kZoneSize]{};
    if (int unused = 0; QORVZoneGet(zone, sizeof zone, &unused) < 0) {
        LOG_ERROR("Failed to QORVZoneGet[0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    batch.add(kZoneRow, zone);
    return true;
}

// A setting that is not set has no row, and the restore leaves it alone.
void addLanguages(SettingBatch& batch) {
    const QorvConf system;
    const auto add = [&](const char* row, const char* key) {
        if (const char* value = system.Info(key, nullptr)) {
            batch.add(row, value);
        }
    };
    add(kLanguageRow, kLanguageKey);
    add(kMailLanguageRow, kMailLanguageKey);
    add(kCodePageRow, kCodePageKey);
}

bool addFormat(SettingBatch& batch) {
    const Json::Value answer = callWebApi(kFormatApi, kFormatApiVersion, "get", Json::nullValue);
    if (!isSuccess(answer)) {
        LOG_ERROR("Fail to run DateTimeFormat_1_get");
        return false;
    }
    if (!answer.isMember("data")) {
        LOG_ERROR("Missing data from DateTimeFormat_1_get response");
        return false;
    }
    batch.add(kFormatRow, toString(answer["data"]));
    return true;
}

bool restoreZone(const char* value) {
    return OR_LOG(QORVZoneSet(value) >= 0, "Failed to QORVZoneSet");
}

// A language names the folder of its texts: a plain name, or none, as a setting without a value exports it. A peer's
// newer language may be one that this system lacks, and the interface then falls back to its own.
bool isLanguageName(std::string_view value, const char* key) {
    return value.empty() || isValueOf(ValueKind::PlainName, value, key);
}

template <const char* key>
bool restoreLanguage(const char* value) {
    return fitsSystemSettings(orEmpty(value), key) && isLanguageName(orEmpty(value), key) &&
           OR_LOG(BRIKCINFOSetKeyValue(key, value) == 0, "Failed to BRIKCINFOSetKeyValue");
}

bool restoreCodePage(const char* value) {
    return OR_LOG(BRIKCCodePageSet(1, value) == 0, "Failed to BRIKCCodePageSet");
}

bool restoreFormat(const char* value) {
    const auto format = fromString(value);
    if (!format) {
        LOG_ERROR("Failed to read json from strValue");
        return false;
    }
    return OR_LOG(isSuccess(callWebApi(kFormatApi, kFormatApiVersion, "set", *format)),
                  "Failed to set date time format settings through webapi");
}

// The rows that stand alone. The three NTP rows make one record, and are restored together after these.
constexpr std::pair<std::string_view, bool (*)(const char*)> kRestorers[] = {
    {kZoneRow, restoreZone},
    {kLanguageRow, restoreLanguage<kLanguageKey>},
    {kMailLanguageRow, restoreLanguage<kMailLanguageKey>},
    {kCodePageRow, restoreCodePage},
    {kFormatRow, restoreFormat},
};

// A backup without any NTP row has nothing to restore; one with only some of them lost the others.
bool restoreNtp(const std::map<std::string, std::string>& values) {
    constexpr const char* kNtpRows[] = {kNtpEnableRow, kNtpRunServerRow, kNtpServerRow};
    for (const char* row : kNtpRows) {
        if (!values.contains(row)) {
            LOG_ERROR("Key not found: %s", row);
            return std::ranges::none_of(kNtpRows, [&](const char* key) { return values.contains(key); });
        }
    }
    QORVNtpConf ntp{};
    ntp.enable = values.at(kNtpEnableRow) == "ntp";
    ntp.runAsServer = values.at(kNtpRunServerRow) == "yes";
    assignText(ntp.server, values.at(kNtpServerRow));
    return OR_LOG(QORVNtpSetConfig(&ntp) == 0, "Failed to QORVNtpSetConfig");
}

}  // namespace

int QORVConfbkpRegionExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    SettingBatch batch;
    if (!addNtp(batch) || !addZone(batch)) {
        return -1;
    }
    addLanguages(batch);
    return addFormat(batch) && writeRows(h, batch) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRegionImport(_tag_qorv_confbkp* h) try {
    const auto rows = checkParameters(h) ? query(h, selectByPrefix("REGION_")) : std::nullopt;
    if (!rows) {
        return -1;
    }
    if (!rows->empty() && !(rows->hasColumn("key") && rows->hasColumn("value"))) {
        LOG_ERROR("The table [%s] lacks a column", kConfigTable);
        return -1;
    }
    Outcome outcome;
    std::map<std::string, std::string> values;
    for (const Row& row : *rows) {
        if (!row["key"] || !row["value"]) {
            LOG_ERROR("Got a bad key [%s] or value [%s]", shownKey(row), shownValue(row));
            outcome.fail();
            continue;
        }
        values[row["key"]] = row["value"];
        for (const auto& [key, restore] : kRestorers) {
            if (key == row["key"]) {
                outcome.note(restore(row["value"]));
            }
        }
    }
    outcome.note(restoreNtp(values));
    return outcome.result();
} catch (...) {
    return failOnException(-1);
}
