// The platform's settings files, units, volumes and web APIs, as modules use them.
#pragma once

#include <json/value.h>

#include <string>

#include <qorv/keyfile.h>
#include <qorv/volume.h>

#include "util/owned.h"

namespace confbkp {

/// What a key=value file says about one key.
struct KeyValue {
    bool failed() const { return status < 0; }
    bool found() const { return status > 0; }
    bool isYes() const { return value == "yes"; }

    int status;
    std::string value;  ///< Empty unless found.
};

inline constexpr size_t kLongestValue = 4096;

/// The value is cut to size - 1 bytes.
KeyValue readKey(const std::string& path, const char* key, size_t size = kLongestValue);

/// Sets a key of the system settings to "yes" or "no".
[[nodiscard]] bool setSystemFlag(const char* key, bool on);

bool isUnitEnabled(const char* unit);
/// Switches a unit for the next start of the system's services.
[[nodiscard]] bool setUnitInGenerator(const char* unit, bool on);

using VolumeList = Owned<tag_QORVVOLINFOLIST, QORVMountVolInfoFree>;

/// The mounted volumes that may hold shared folders; NULL when there is none.
VolumeList mountedVolumes();

/// Runs a web-API method as "admin" and gives its whole answer.
Json::Value callWebApi(const char* api, int version, const char* method,
                       const Json::Value& params = Json::Value(Json::objectValue));
/// True when the answer's "success" is true.
bool isSuccess(const Json::Value& answer);

}  // namespace confbkp
