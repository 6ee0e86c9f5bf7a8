// For a settings-record module whose rows older backups lack: such a backup neither offers nor changes the service.
#pragma once

#include <qorvconf-backup/service_node.h>

#include "settings/settings_record.h"

namespace confbkp {

/// As querySettings, and tells whether the backup has any row with the prefix. A failure is logged, and then the
/// caller's message.
template <class Record>
QORV::Backup::ConfListResult queryOptionalSettings(_tag_qorv_confbkp* h, const char* prefix, SettingRows<Record> rows,
                                                   Record& record, const char* failure, Where where = Where()) {
    if (!h) {
        LOG_ERROR_AT(where, "Bad Parameter");
    }
    const auto stored = h ? loadSettings(h, prefix, {}, where) : std::nullopt;
    if (!stored) {
        LOG_ERROR_AT(where, "%s", failure);
        return QORV::Backup::kListError;
    }
    if (!applySettings(*stored, rows, record, where)) {
        return QORV::Backup::kListError;
    }
    return stored->empty() ? QORV::Backup::kListAbsent : QORV::Backup::kListPresent;
}

}  // namespace confbkp
