// What the sources of this folder share: the few files and records that more than one of them reads or removes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <qorv/session.h>

#include "util/json.h"
#include "util/log.h"

namespace confbkp::run {

// Made when the caller of an import step passes a signal on, and gone with the record.
inline constexpr char kStopRequest[] = "/var/lib/qorvconf-backup/stop";

inline bool isPresent(const char* path) {
    struct stat status {};
    return lstat(path, &status) == 0;
}

inline bool removeFile(const char* path, Where where = Where()) {
    return OR_LOG_AT(where, unlink(path) == 0 || errno == ENOENT, "Failed to remove [%s], err=[%d/%m]", path, errno);
}

inline std::string textOf(const Json::Value& record, const char* key) {
    const Json::Value& value = record[key];
    return value.isString() ? value.asString() : "";
}

// The session goes before its folder: the platform finds it by that folder.
inline void destroySession(const std::string& sessionId, Where where = Where()) {
    if (QORV::Backup::TimedSession session; !sessionId.empty() && session.load(sessionId) && !session.destroy()) {
        LOG_ERROR_AT(where, "failed to destroy session.");
    }
}

}  // namespace confbkp::run
