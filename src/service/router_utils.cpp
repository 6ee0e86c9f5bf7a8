#include <algorithm>

#include <qorvconf-backup/service/router_utils.h>

#include "settings/router_table.h"
#include "util/strings.h"
#include "util/system.h"

using namespace confbkp;

namespace {

constexpr uint32_t kEventVersionMismatch = 0x12100146;

KeySet keySet(const char* const* keys, int count) {
    return {keys, keys && count > 0 ? static_cast<size_t>(count) : 0};
}

}  // namespace

int QORVConfbkpExportKey(_tag_qorv_confbkp* h, const char* table, const char* path, const char* const* keys, int count,
                         int allowEmpty) try {
    if (!checkParameters(h && table && path)) {
        return -1;
    }
    SettingBatch batch(table);
    for (const char* key : keySet(keys, count)) {
        const auto stored = readSetting(path, key);
        if (stored.isUnknown()) {
            LOG_ERROR("Fail to get value, from %s, key=%s", path, key);
            return -1;
        }
        if (stored.isAbsent() && !allowEmpty) {
            LOG_ERROR("Key not exist or empty string, key=%s", key);
        }
        batch.add(key, stored.valueOr(""));
    }
    return writeRows(h, batch) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpImportKey(const char* path, const char* key, const char* value, const char* const* keys, int count) try {
    if (!checkParameters(key && value)) {
        return -1;
    }
    if (std::ranges::count(keySet(keys, count), std::string_view(key)) == 0) {
        return 0;
    }
    if ((path ? BRIKCFileSetKeyValue(path, key, value, nullptr) : BRIKCINFOSetKeyValue(key, value)) < 0) {
        LOG_ERROR("Fail to set key=%s & value=%s", key, kHidden);
        return -1;
    }
    return 1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpSetVersion(_tag_qorv_confbkp* h, const char* table, int version) try {
    if (!checkParameters(h && table)) {
        return -1;
    }
    SettingBatch batch(table);
    batch.add(kVersionKey, version);
    return writeRows(h, batch) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpCheckVersion(_tag_qorv_confbkp* h, const char* table, int version, const char* displayName) try {
    if (!checkParameters(h && table && displayName)) {
        return -1;
    }
    const Sql sql("SELECT * FROM '%q' WHERE key='%s';", table, kVersionKey);
    const auto rows = query(h, sql);
    if (!rows) {
        return -1;
    }
    if (rows->size() != 1) {
        LOG_ERROR("Reseult count not equal 1, cmd=[%s], resultSet.row=[%d]", sql.c_str(),
                  static_cast<int>(rows->size()));
        return -1;
    }
    if (const char* stored = rows->front()["value"]; !stored || storedNumber(stored, kVersionKey) != version) {
        LOG_ERROR("Version not match");
        raiseEvent({EventLevel::Error, kEventVersionMismatch, displayName});
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
