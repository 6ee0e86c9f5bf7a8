// The key/value tables that the router edition's modules keep beside the backup's fixed schema.
// Every failure is logged in the caller's name.
#pragma once

#include <span>

#include "settings/settings_record.h"

namespace confbkp {

inline constexpr char kVersionKey[] = "CONFBKP_VERSION";

struct RouterTable {
    const char* name;
    int version;
    const char* displayName;  ///< What the administrator is told has another version.
};

using KeySet = std::span<const char* const>;

/// A table that exists stays as it is.
[[nodiscard]] bool createTable(_tag_qorv_confbkp* h, const char* table, Where where = Where());

/// Both make the table first.
[[nodiscard]] bool writeVersion(_tag_qorv_confbkp* h, const RouterTable& table, Where where = Where());
[[nodiscard]] bool exportKeys(_tag_qorv_confbkp* h, const char* table, const char* path, KeySet keys, bool allowEmpty,
                              Where where = Where());

[[nodiscard]] bool hasVersion(_tag_qorv_confbkp* h, const RouterTable& table, Where where = Where());

/// All rows in their stored order. Nothing when the query fails or a cell is NULL.
std::optional<std::vector<StoredSetting>> loadTable(_tag_qorv_confbkp* h, const char* table, Where where = Where());

/// Stores a row whose key is in the set, in the file or for NULL in the system settings. Any other row is no failure.
[[nodiscard]] bool importKey(const char* path, const StoredSetting& setting, KeySet keys);

}  // namespace confbkp
