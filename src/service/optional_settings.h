// For a settings-record module whose rows older backups lack: such a backup neither offers nor changes the service.
#pragma once

#include <qorvconf-backup/service_node.h>

#include "service/settings_record.h"

namespace confbkp {

/// As querySettings, and tells whether the backup has any row with the prefix.
template <class Record>
QORV::Backup::ConfListResult queryOptionalSettings(_tag_qorv_confbkp* h, const char* prefix, SettingRows<Record> rows,
                                                   Record& record, Where where = Where()) {
    if (!h) {
        LOG_ERROR_AT(where, "Bad Parameter");
        return QORV::Backup::kListError;
    }
    const auto stored = loadSettings(h, prefix, {}, where);
    if (!stored) {
        return QORV::Backup::kListError;
    }
    applySettings(*stored, rows, record);
    return stored->empty() ? QORV::Backup::kListAbsent : QORV::Backup::kListPresent;
}

}  // namespace confbkp
