#include "settings/router_table.h"

#include <qorvconf-backup/service/router_utils.h>

namespace confbkp {

bool createTable(_tag_qorv_confbkp* h, const char* table, Where where) {
    return execute(h, Sql("create table if not exists \"%w\"(key TEXT, value TEXT)", table), where);
}

bool writeVersion(_tag_qorv_confbkp* h, const RouterTable& table, Where where) {
    if (!createTable(h, table.name, where) || QORVConfbkpSetVersion(h, table.name, table.version) < 0) {
        LOG_ERROR_AT(where, "set version failed");
        return false;
    }
    return true;
}

bool exportKeys(_tag_qorv_confbkp* h, const char* table, const char* path, KeySet keys, bool allowEmpty, Where where) {
    if (!createTable(h, table, where) ||
        QORVConfbkpExportKey(h, table, path, keys.data(), static_cast<int>(keys.size()), allowEmpty) < 0) {
        LOG_ERROR_AT(where, "Exportkey from %s to %s failed", path, table);
        return false;
    }
    return true;
}

bool hasVersion(_tag_qorv_confbkp* h, const RouterTable& table, Where where) {
    if (QORVConfbkpCheckVersion(h, table.name, table.version, table.displayName) < 0) {
        LOG_ERROR_AT(where, "Version not match!");
        return false;
    }
    return true;
}

std::optional<std::vector<StoredSetting>> loadTable(_tag_qorv_confbkp* h, const char* table, Where where) {
    const auto rows = query(h, Sql("SELECT * FROM '%q';", table), where);
    return rows ? settingsIn(*rows, {}, where) : std::nullopt;
}

bool importKey(const char* path, const StoredSetting& setting, KeySet keys) {
    const auto& [key, value] = setting;
    return QORVConfbkpImportKey(path, key.c_str(), value.c_str(), keys.data(), static_cast<int>(keys.size())) >= 0;
}

}  // namespace confbkp
