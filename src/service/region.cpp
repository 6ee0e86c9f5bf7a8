#include <map>

#include <qorv/conf.h>
#include <qorv/region.h>

#include <qorvconf-backup/service/region.h>

#include "service/config_rows.h"
#include "service/settings_record.h"
#include "util/json.h"
#include "util/strings.h"
#include "util/system.h"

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

void addNtp(SettingBatch& batch) {
    QORVNtpConf ntp{};
    if (QORVNtpGet(&ntp) != 0) {
        LOG_ERROR("Failed to QORVNtpGet");
        return;
    }
    batch.add(kNtpEnableRow, ntp.enable ? "ntp" : "manual");
    batch.add(kNtpRunServerRow, ntp.runAsServer ? "yes" : "no");
    SettingField(ntp.server).addTo(batch, kNtpServerRow);
}

void addZone(SettingBatch& batch) {
    char zone[kZoneSize]{};
    if (int unused = 0; QORVZoneGet(zone, sizeof zone, &unused) < 0) {
        LOG_ERROR("Failed to QORVZoneGet[0x%04X %s:%d]", PLATFORM_ERROR);
        return;
    }
    batch.add(kZoneRow, zone);
}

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

void addFormat(SettingBatch& batch) {
    const Json::Value answer = callWebApi(kFormatApi, kFormatApiVersion, "get", Json::nullValue);
    if (!isSuccess(answer)) {
        LOG_ERROR("Fail to run DateTimeFormat_1_get");
    } else if (!answer.isMember("data")) {
        LOG_ERROR("Missing data from DateTimeFormat_1_get response");
    } else {
        batch.add(kFormatRow, toString(answer["data"]));
    }
}

void restoreZone(const char* value) {
    if (QORVZoneSet(value) < 0) {
        LOG_ERROR("Failed to QORVZoneSet");
    }
}

template <const char* key>
void restoreLanguage(const char* value) {
    if (BRIKCINFOSetKeyValue(key, value) != 0) {
        LOG_ERROR("Failed to BRIKCINFOSetKeyValue");
    }
}

void restoreCodePage(const char* value) {
    if (BRIKCCodePageSet(1, value) != 0) {
        LOG_ERROR("Failed to BRIKCCodePageSet");
    }
}

void restoreFormat(const char* value) {
    const auto format = fromString(value);
    if (!format) {
        LOG_ERROR("Failed to read json from strValue");
    } else if (!isSuccess(callWebApi(kFormatApi, kFormatApiVersion, "set", *format))) {
        LOG_ERROR("Failed to set date time format settings through webapi");
    }
}

// The rows that stand alone. The three NTP rows make one record, and are restored together after these.
constexpr std::pair<std::string_view, void (*)(const char*)> kRestorers[] = {
    {kZoneRow, restoreZone},
    {kLanguageRow, restoreLanguage<kLanguageKey>},
    {kMailLanguageRow, restoreLanguage<kMailLanguageKey>},
    {kCodePageRow, restoreCodePage},
    {kFormatRow, restoreFormat},
};

void restoreNtp(const std::map<std::string, std::string>& values) {
    for (const char* row : {kNtpEnableRow, kNtpRunServerRow, kNtpServerRow}) {
        if (!values.contains(row)) {
            LOG_ERROR("Key not found: %s", row);
            return;
        }
    }
    QORVNtpConf ntp{};
    ntp.enable = values.at(kNtpEnableRow) == "ntp";
    ntp.runAsServer = values.at(kNtpRunServerRow) == "yes";
    assignText(ntp.server, values.at(kNtpServerRow));
    if (QORVNtpSetConfig(&ntp) != 0) {
        LOG_ERROR("Failed to QORVNtpSetConfig");
    }
}

}  // namespace

int QORVConfbkpRegionExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    SettingBatch batch;
    addNtp(batch);
    addZone(batch);
    addLanguages(batch);
    addFormat(batch);
    return writeRows(h, batch) ? 0 : -1;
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
    std::map<std::string, std::string> values;
    for (const Row& row : *rows) {
        if (!row["key"] || !row["value"]) {
            LOG_ERROR("Got a bad key [%s] or value [%s]", shownKey(row), shownValue(row));
            continue;
        }
        values[row["key"]] = row["value"];
        for (const auto& [key, restore] : kRestorers) {
            if (key == row["key"]) {
                restore(row["value"]);
            }
        }
    }
    restoreNtp(values);
    return 0;
} catch (...) {
    return failOnException(-1);
}
