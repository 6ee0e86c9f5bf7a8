#include <qorvconf-backup/service/update.h>

#include "settings/config_rows.h"
#include "settings/settings_record.h"
#include "util/json.h"
#include "util/outcome.h"
#include "util/system.h"

using namespace confbkp;

namespace {

constexpr char kRow[] = "UPDATE_setting_v3";
constexpr char kApi[] = "QORV.Core.Upgrade.Setting";
constexpr int kApiVersion = 3;

// False when the row may hold the settings and they did not arrive.
bool restoreRow(const Row& row) {
    const bool isOther = row["key"] && std::string_view(row["key"]) != kRow;
    if (!row["key"] || !row["value"]) {
        LOG_ERROR("Got a bad key [%s] or value [%s]", shownKey(row), shownValue(row));
        return isOther;
    }
    if (isOther) {
        return true;
    }
    const auto settings = fromString(row["value"]);
    if (!settings) {
        LOG_ERROR("Failed to read json from strValue");
        return false;
    }
    if (!isSuccess(callWebApi(kApi, kApiVersion, "set", *settings))) {
        LOG_ERROR("Failed to set update settings through webapi");
        return false;
    }
    return true;
}

}  // namespace

int QORVConfbkpUpdateExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    const Json::Value answer = callWebApi(kApi, kApiVersion, "get", Json::nullValue);
    if (!isSuccess(answer) || !answer.isMember("data")) {
        LOG_ERROR("Fail to fill sql command");
        return -1;
    }
    return writeRow(h, kRow, toString(answer["data"])) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpUpdateImport(_tag_qorv_confbkp* h) try {
    const auto rows = checkParameters(h) ? query(h, selectByPrefix("UPDATE_")) : std::nullopt;
    if (!rows) {
        return -1;
    }
    Outcome outcome;
    for (const Row& row : *rows) {
        outcome.note(restoreRow(row));
    }
    return outcome.result();
} catch (...) {
    return failOnException(-1);
}
