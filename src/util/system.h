// The platform's settings files, units, volumes and web APIs, as modules use them.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>

#include <qorv/error.h>
#include <qorv/keyfile.h>
#include <qorv/volume.h>

#include "util/answer.h"
#include "util/log.h"
#include "util/owned.h"

namespace confbkp {

inline constexpr size_t kWholeValue = 0;

/// What a key=value file says of one key: its value, no such key, or could not tell, which the caller logs with the
/// platform's error. Without a size the value is read whole. With one it is cut to size - 1 bytes, for a record whose
/// buffer is that size.
Answer<std::string> readSetting(const std::string& path, const char* key, size_t size = kWholeValue);
/// Whether a setting that was read says "yes": no for any other value, and for none.
inline bool isYes(const Answer<std::string>& setting) {
    return setting.isFound() && *setting == "yes";
}

/// The answer of a platform lookup that gives 0 both for "no" and for a failure: only the platform's error tells them
/// apart. Could not tell is logged as the call that failed.
template <class Lookup>
Answer<> askPlatform(Lookup lookup, const char* call, Where where) {
    BRIKCErrSetEx(0, SourceName(where).text, where.line);
    if (lookup() != 0) {
        return Answer<>::found();
    }
    if (BRIKCErrGet() != 0) {
        LOG_PLATFORM_ERROR_AT(where, "%s failed", call);
        return Answer<>::unknown();
    }
    return Answer<>::absent();
}

/// Sets a key of the system settings to "yes" or "no".
[[nodiscard]] bool setSystemFlag(const char* key, bool on);

/// Whether a unit starts with the system's services. Could not tell, with a log line, when its state cannot be read:
/// that is neither on nor off.
Answer<> isUnitEnabled(const char* unit, Where where = Where());
/// Sets a record's flag from a state that could be read. False when it could not, and the flag stays.
inline bool takeState(const Answer<>& state, int& flag) {
    if (state.isKnown()) {
        flag = state.isFound() ? 1 : 0;
    }
    return state.isKnown();
}

/// Whether a unit is running now; the same.
Answer<> isUnitActive(const char* unit, Where where = Where());
/// Switches a unit for the next start of the system's services.
[[nodiscard]] bool setUnitInGenerator(const char* unit, bool on);

using VolumeList = Owned<tag_QORVVOLINFOLIST, QORVMountVolInfoFree>;

/// The mounted volumes that may hold shared folders; NULL when there is none. Nothing, with a log line, when the
/// platform cannot list them: that is not "no volume".
std::optional<VolumeList> mountedVolumes(Where where = Where());

/// The mount path of the volume that a path lies on; empty for a path that names no volume. Nothing, with a log line,
/// when the platform fails otherwise: a volume that cannot be told is not "some other volume".
std::optional<std::string> volumeOfPath(const char* path, Where where = Where());

/// Runs a web-API method as "admin" and gives its whole answer.
Json::Value callWebApi(const char* api, int version, const char* method,
                       const Json::Value& params = Json::Value(Json::objectValue));
/// True when the answer's "success" is true.
bool isSuccess(const Json::Value& answer);

}  // namespace confbkp
