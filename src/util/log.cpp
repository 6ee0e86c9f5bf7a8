#include "util/log.h"

#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <exception>
#include <string_view>

#include <qorv/system.h>

void confbkp_message(int level, const char* format, ...) {
    constexpr int kFirstDroppedLevel = 2;
    if (level >= kFirstDroppedLevel || !format) {
        return;
    }
    const int savedErrno = errno;
    va_list arguments;
    va_start(arguments, format);
    vsyslog(LOG_ERR, format, arguments);
    va_end(arguments);
    errno = savedErrno;
}

int ConfbkpLogSet(int /*ignored*/, int level, int msgId, const char* s1, const char* s2, const char* s3,
                  const char* s4) {
    constexpr int kSystemLog = 1;
    return QORVLogSet1(kSystemLog, level, msgId, s1, s2, s3, s4);
}

namespace confbkp {

SourceName::SourceName(Where where) {
    const std::string_view file = where.file;
    text[file.copy(text, std::min(file.rfind('.'), sizeof text - 1))] = '\0';
}

void reportInvalidArgument(const char* condition, Where where) {
    LOG_ERROR_AT(where, "Invaild Argument (%s)=[%d]", condition, 0);
    BRIKCErrSetEx(kErrBadArgument, SourceName(where).text, where.line);
}

const char* exceptionText() noexcept {
    try {
        throw;
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "Unknown exception";
    }
}

void logException(Where where) noexcept {
    LOG_ERROR_AT(where, "%s", exceptionText());
}

void logWarning(const char* message, Where where) {
    syslog(LOG_WARNING, "%s:%d %s", SourceName(where).text, where.line, message);
}

void raiseEvent(const Event& event, Where where) {
    if (ConfbkpLogSet(0, static_cast<int>(event.level), static_cast<int>(event.id), event.s1.c_str(), event.s2.c_str(),
                      event.s3.c_str(), event.s4.c_str()) < 0) {
        LOG_PLATFORM_ERROR_AT(where, "ConfbkpLogSet() failed");
    }
}

}  // namespace confbkp
