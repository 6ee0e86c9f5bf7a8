// The routines "www_setting", "https_compression", "connectivity" and "external_access": the settings of the
// management web server and of external access.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <qorv/w3.h>

#include <qorvconf-backup/database.h>
#include <qorvconf-backup/service_node.h>

namespace QORV::Backup {

/// Carries the web settings to and from the rows of a key/value table. Build one for each operation: it reads the
/// server's settings when it is built. Building it can throw std::bad_alloc; nothing else throws.
class QORVCONF_API QORVW3ConfStore {
public:
    /// The group of rows that one routine restores and lists.
    enum TYPE : int {
        kNotRestored = 0,  ///< Ports, redirect and domain: restoring them could lock the administrator out.
        kWwwSetting = 1,
        kHttpsCompression = 2,
        kConnectivity = 3,
        kExternalAccess = 4,
    };

    struct Data {
        TYPE type;
        std::function<bool(qorvw3::HVN& web, const std::string& value)> restore;
        std::function<void(ServiceNode& node, const std::string& label, const std::string& value)> list;
        std::string label;
    };

    explicit QORVW3ConfStore(const std::string& tableName);

    /// Appends the inserts of all thirteen rows to the caller's list. False when one could not be queued.
    bool ToCmd(sql_cmd_list* list);

    /// Restores the rows of that type from an answer with the columns "key" and "value", which may hold other rows
    /// too. False when a cell is NULL or a value is refused; the server's settings are then as they were, while
    /// external-access settings that were already written stay.
    bool Restore(TYPE type, tag_SQLResult& rows);

    /// Appends a line for each row of that type. 0, or 1 when there is none, or -1 for a NULL cell.
    int ListBackupData(TYPE type, tag_SQLResult& rows, ServiceNode& node);

private:
    qorvw3::HVN _web;
    std::map<std::string, Data> _settings;  ///< The rows that this system knows.
    std::string _table;
};

/// Writes the rows of all four routines.
QORVCONF_API int QORVConfbkpW3SettingExport(_tag_qorv_confbkp* h);
/// The export of the other three.
QORVCONF_API int QORVConfbkpW3SettingDummyExport(_tag_qorv_confbkp* h);
/// The settings take effect at once.
QORVCONF_API int QORVConfbkpW3SettingImport(QORVW3ConfStore::TYPE type, _tag_qorv_confbkp* h);
QORVCONF_API ConfListResult QORVConfbkpW3SettingList(QORVW3ConfStore::TYPE type, _tag_qorv_confbkp* h,
                                                     ServiceNode& node);

/// The forms that fit a row of the routine table.
template <QORVW3ConfStore::TYPE type>
int QORVConfbkpW3SettingImport(_tag_qorv_confbkp* h) {
    return QORVConfbkpW3SettingImport(type, h);
}

template <QORVW3ConfStore::TYPE type>
ConfListResult QORVConfbkpW3SettingList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return QORVConfbkpW3SettingList(type, h, node);
}

}  // namespace QORV::Backup
