#include "settings/config_rows.h"

#include <qorv/keyfile.h>

#include "settings/settings_record.h"
#include "util/json.h"
#include "util/strings.h"
#include "util/text_limit.h"

using namespace QORV::Backup;

namespace confbkp {
namespace {

constexpr char kNullCell[] = "(null)";

}  // namespace

Sql selectByKey(const char* key) {
    return Sql("SELECT * FROM '%q' WHERE key='%q';", kConfigTable, key);
}

Sql selectByPrefix(const char* prefix) {
    return Sql("SELECT * FROM '%q' WHERE key LIKE '%q%%';", kConfigTable, prefix);
}

const char* shownKey(const Row& row) {
    const char* key = row["key"];
    return key ? key : kNullCell;
}

const char* shownValue(const Row& row) {
    return row["value"] ? kHidden : kNullCell;
}

bool fitsSystemSettings(std::string_view value, const char* key, Where where) {
    const std::string what = std::string("value of [") + key + "] in " + kSystemSettings;
    return fitsLimit(value, kLongestSystemValue, what.c_str(), where);
}

bool writeRow(_tag_qorv_confbkp* h, const char* key, const std::string& value, Where where) {
    SettingBatch batch;
    batch.add(key, value);
    return writeRows(h, batch, where);
}

std::optional<Json::Value> loadJsonRow(_tag_qorv_confbkp* h, const char* key, bool (*isExpected)(const Json::Value&),
                                       const char* badValueMessage, Where where) {
    const Sql sql = selectByKey(key);
    const auto rows = query(h, sql, where);
    if (!rows) {
        return std::nullopt;
    }
    if (rows->empty()) {
        LOG_ERROR_AT(where, "No result for the query command=[%s].", sql.c_str());
        return std::nullopt;
    }
    auto value = fromString(orEmpty(rows->front()["value"]));
    if (!value || !isExpected(*value)) {
        LOG_ERROR_AT(where, "%s", badValueMessage);
        return std::nullopt;
    }
    return value;
}

ConfListResult listByPresence(_tag_qorv_confbkp* h, const Sql& sql, Where where) {
    const auto rows = OR_LOG_AT(where, h, "pConfbkp is NULL") ? query(h, sql, where) : std::nullopt;
    if (!rows) {
        return kListError;
    }
    return rows->empty() ? kListAbsent : kListPresent;
}

}  // namespace confbkp
