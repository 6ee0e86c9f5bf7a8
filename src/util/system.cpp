#include "util/system.h"

#include <cstring>

#include <qorv/systemd.h>
#include <qorv/user.h>
#include <qorv/webapi.h>

namespace confbkp {

KeyValue readKey(const std::string& path, const char* key, size_t size) {
    std::string buffer(size, '\0');
    const int status = BRIKCFileGetKeyValue(path.c_str(), key, buffer.data(), buffer.size(), 0);
    buffer.resize(status > 0 ? std::strlen(buffer.c_str()) : 0);
    return {status, std::move(buffer)};
}

bool setSystemFlag(const char* key, bool on) {
    return BRIKCINFOSetKeyValue(key, on ? "yes" : "no") >= 0;
}

bool isUnitEnabled(const char* unit) {
    return QORVCSystemdEnableStatusGet(unit) == 1;
}

bool setUnitInGenerator(const char* unit, bool on) {
    return on ? QORVCSystemdEnableInGenerator(unit) : QORVCSystemdDisableInGenerator(unit);
}

VolumeList mountedVolumes() {
    return VolumeList(QORVMountVolAllEnum(nullptr, QORVVolumeSupportLocGet(), kDataVolume));
}

Json::Value callWebApi(const char* api, int version, const char* method, const Json::Value& params) {
    Json::Value answer;
    QORV::APIRunner::Exec(answer, api, version, method, params, kAdminName);
    return answer;
}

bool isSuccess(const Json::Value& answer) {
    return answer.isObject() && answer["success"] == true;
}

}  // namespace confbkp
