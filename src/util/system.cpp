#include "util/system.h"

#include <cstring>

#include <qorv/systemd.h>
#include <qorv/user.h>
#include <qorv/webapi.h>

namespace confbkp {

namespace {

KeyValue readKeyInto(const std::string& path, const char* key, std::string& buffer) {
    const int status = BRIKCFileGetKeyValue(path.c_str(), key, buffer.data(), buffer.size(), 0);
    buffer.resize(status > 0 ? std::strlen(buffer.c_str()) : 0);
    return {status, std::move(buffer)};
}

std::optional<bool> unitState(int state, const char* call, const char* unit, Where where) {
    if (state < 0) {
        LOG_PLATFORM_ERROR_AT(where, "%s(%s) failed", call, unit);
        return std::nullopt;
    }
    return state == 1;
}

}  // namespace

KeyValue readKey(const std::string& path, const char* key, size_t size) {
    if (size != kWholeValue) {
        std::string buffer(size, '\0');
        return readKeyInto(path, key, buffer);
    }
    // The platform cuts a value to its buffer without a word: one that fills the buffer may be longer.
    constexpr size_t kFirstRoom = 4096;
    for (size_t room = kFirstRoom;; room *= 2) {
        std::string buffer(room, '\0');
        KeyValue read = readKeyInto(path, key, buffer);
        if (!read.found() || read.value.size() + 1 < room) {
            return read;
        }
    }
}

Answer<std::string> readSetting(const std::string& path, const char* key, size_t size) {
    KeyValue read = readKey(path, key, size);
    return read.failed()  ? Answer<std::string>::unknown()
           : read.found() ? Answer<std::string>::found(std::move(read.value))
                          : Answer<std::string>::absent();
}

bool setSystemFlag(const char* key, bool on) {
    return BRIKCINFOSetKeyValue(key, on ? "yes" : "no") >= 0;
}

std::optional<bool> isUnitEnabled(const char* unit, Where where) {
    return unitState(QORVCSystemdEnableStatusGet(unit), "QORVCSystemdEnableStatusGet", unit, where);
}

std::optional<bool> isUnitActive(const char* unit, Where where) {
    return unitState(QORVSystemdActiveStatusGet(unit), "QORVSystemdActiveStatusGet", unit, where);
}

bool setUnitInGenerator(const char* unit, bool on) {
    return on ? QORVCSystemdEnableInGenerator(unit) : QORVCSystemdDisableInGenerator(unit);
}

std::optional<VolumeList> mountedVolumes(Where where) {
    // The platform gives NULL both for no volume and for a failure, which only its error tells apart.
    BRIKCErrSetEx(0, SourceName(where).text, where.line);
    VolumeList volumes(QORVMountVolAllEnum(nullptr, QORVVolumeSupportLocGet(), kDataVolume));
    if (!volumes && BRIKCErrGet() != 0) {
        LOG_PLATFORM_ERROR_AT(where, "QORVMountVolAllEnum() failed");
        return std::nullopt;
    }
    return volumes;
}

std::optional<std::string> volumeOfPath(const char* path, Where where) {
    QORVVolumePath volume{};
    if (VolumePathParseEx(path, &volume) == 0) {
        return volume.mountPath;
    }
    if (BRIKCErrGet() == kErrBadArgument) {
        return "";
    }
    LOG_PLATFORM_ERROR_AT(where, "VolumePathParseEx(%s) failed", path);
    return std::nullopt;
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
