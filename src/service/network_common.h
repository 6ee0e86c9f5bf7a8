// What the network services share. Each keeps all its settings as one JSON text in one row.
//
// Inside these modules a failure is thrown, and the routine function catches it. A failure that is logged where it
// happens is thrown with an empty text.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include <qorv/strings.h>

#include <qorvconf-backup/api.h>
#include <qorvconf-backup/service_node.h>

#include "util/log.h"

namespace confbkp {

using JsonExporter = std::function<Json::Value()>;
using JsonImporter = std::function<void(const Json::Value&)>;
using ImportHook = std::function<void()>;

inline void noHook() {}

/// The settings in the key's first row.
Json::Value QueryConfig(_tag_qorv_confbkp* h, const std::string& key);
/// Whether the backup holds the key's settings: absent only without a row; a row that cannot be read is an error, so
/// that the service is still offered and its import names the failure.
QORV::Backup::ConfListResult listConfig(_tag_qorv_confbkp* h, const std::string& key) noexcept;

void ExportJsonConfig(_tag_qorv_confbkp* h, const std::string& key, const JsonExporter& exporter);
/// Reads the row before any hook runs. A failure ends the import where it happens: nothing undoes the pre-hook.
void ImportJsonConfig(_tag_qorv_confbkp* h, const std::string& key, const JsonImporter& importer,
                      const ImportHook& preHook, const ImportHook& postHook);

/// The body of a routine function: 0 when the step returns, -1 when it throws. The failure is logged as the message,
/// a colon and the exception's text, unless the message is NULL.
int jsonRoutine(const std::function<void()>& step, const char* failure, Where where = Where()) noexcept;

/// Between a platform hash and an object with one string member for each of its keys.
Json::Value ToJsonExport(const std::function<void(BRIKSZHASH**)>& filler);
void ToJsonImport(const Json::Value& object, const std::function<void(BRIKSZHASH*)>& consumer);

/// The settings of a hash whose keys begin with an interface's name, without the members whose key is no plain name:
/// the platform makes a path or a program's option of it. Each is left out with a log line that says what it is (as
/// "interface of the DoS settings"); another interface than this system's is kept, as a peer's backup may hold it.
Json::Value withPlainInterfaceKeys(const Json::Value& settings, const char* what);

}  // namespace confbkp
