// For the modules that use rows of the key/value table directly, without a settings record.
// Each function logs its failures in the caller's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <qorvconf-backup/service_node.h>

#include "util/log.h"
#include "util/sqlite.h"

namespace confbkp {

Sql selectByKey(const char* key);
/// The pattern only preselects: it ignores letter case, and its "_" matches any character.
Sql selectByPrefix(const char* prefix);

/// The cells of a row as a log line may show them.
const char* shownKey(const Row& row);
const char* shownValue(const Row& row);

/// Whether a text from a backup fits the system settings file, which holds each value to the platform's limit. A longer
/// one is logged with its key, never with its value.
[[nodiscard]] bool fitsSystemSettings(std::string_view value, const char* key, Where where = Where());

[[nodiscard]] bool writeRow(_tag_qorv_confbkp* h, const char* key, const std::string& value, Where where = Where());

/// The JSON value in the key's first row. Nothing when there is no such row or its value does not pass isExpected;
/// the latter is logged as badValueMessage.
std::optional<Json::Value> loadJsonRow(_tag_qorv_confbkp* h, const char* key, bool (*isExpected)(const Json::Value&),
                                       const char* badValueMessage, Where where = Where());

/// The body of a list function without information lines: the service is offered only when the statement finds a row,
/// and as an error when the statement fails.
QORV::Backup::ConfListResult listByPresence(_tag_qorv_confbkp* h, const Sql& sql, Where where = Where());

}  // namespace confbkp
