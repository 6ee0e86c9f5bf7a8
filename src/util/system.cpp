/*
 * Turns the platform's status codes and last error into answers that keep "no" apart from "could
 * not tell". Readers of settings and units go through small helpers that judge the status, and the
 * volume lookups consult the platform's error to tell an empty result from a failure.
 */
#include "util/system.h"

#include <cstring>

#include <qorv/systemd.h>
#include <qorv/user.h>
#include <qorv/webapi.h>

namespace confbkp {

namespace {

// The platform's answer: above 0 when found, 0 when there is no such key, below 0 when it failed.
int readKeyInto(const std::string& path, const char* key, std::string& buffer) {
    // The buffer's size on entry is the room offered to the platform. Afterwards it is cut at the
    // terminator, or emptied when nothing was found, so that no filling of NULs stays in the
    // value.
    const int status = BRIKCFileGetKeyValue(path.c_str(), key, buffer.data(), buffer.size(), 0);
    buffer.resize(status > 0 ? std::strlen(buffer.c_str()) : 0);
    return status;
}

Answer<> unitState(int state, const char* call, const char* unit, Where where) {
    if (state < 0) {
        LOG_PLATFORM_ERROR_AT(where, "%s(%s) failed", call, unit);
        return Answer<>::unknown();
    }
    return Answer<>::of(state == 1);
}

}  // namespace

Answer<std::string> readSetting(const std::string& path, const char* key, size_t size) {
    const auto answer = [&](std::string& buffer) {
        const int status = readKeyInto(path, key, buffer);
        return status < 0   ? Answer<std::string>::unknown()
               : status > 0 ? Answer<std::string>::found(std::move(buffer))
                            : Answer<std::string>::absent();
    };
    if (size != kWholeValue) {
        std::string buffer(size, '\0');
        return answer(buffer);
    }
    // The platform cuts a value to its buffer without a word: one that fills the buffer may be longer.
    constexpr size_t kFirstRoom = 4096;
    for (size_t room = kFirstRoom;; room *= 2) {
        std::string buffer(room, '\0');
        Answer<std::string> read = answer(buffer);
        // A value of 4094 bytes plus its terminator takes 4095 of the 4096 and is known to be
        // whole. One of 4095 fills the buffer, so it is read again with 8192.
        if (!read.isFound() || read->size() + 1 < room) {
            return read;
        }
    }
}

bool setSystemFlag(const char* key, bool on) {
    return BRIKCINFOSetKeyValue(key, on ? "yes" : "no") >= 0;
}

Answer<> isUnitEnabled(const char* unit, Where where) {
    return unitState(QORVCSystemdEnableStatusGet(unit), "QORVCSystemdEnableStatusGet", unit, where);
}

Answer<> isUnitActive(const char* unit, Where where) {
    return unitState(QORVSystemdActiveStatusGet(unit), "QORVSystemdActiveStatusGet", unit, where);
}

bool setUnitInGenerator(const char* unit, bool on) {
    return on ? QORVCSystemdEnableInGenerator(unit) : QORVCSystemdDisableInGenerator(unit);
}

std::optional<VolumeList> mountedVolumes(Where where) {
    // The platform gives NULL both for no volume and for a failure, which only its error tells apart.
    BRIKCErrSetEx(0, SourceName(where).text, where.line);
    VolumeList volumes(QORVMountVolAllEnum(nullptr, QORVVolumeSupportLocGet(), kDataVolume));
    // The error was cleared before the call, so a nonzero one here belongs to this listing and not
    // to an earlier call.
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
    // Only the JSON boolean counts, not 1 or "true". The test for an object comes first because
    // JsonCpp does not index an array or a text by name.
    return answer.isObject() && answer["success"] == true;
}

}  // namespace confbkp
