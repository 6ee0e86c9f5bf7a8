// Log lines and events. A line begins with the source's path below src/ and the line number.
#pragma once

#include <cstdint>
#include <string>

#include <qorv/error.h>

#include <qorvconf-backup/log.h>

/// A failure that must be seen.
#define LOG_ERROR(...) LOG_ERROR_AT(confbkp::Where(), __VA_ARGS__)

/// The same, followed by the platform's last error.
#define LOG_PLATFORM_ERROR(...) LOG_PLATFORM_ERROR_AT(confbkp::Where(), __VA_ARGS__)

/// Whether a step succeeded; logs the message when it did not. For a procedure that is one chain of such steps:
///     return OR_LOG(load(), "failed to load") && OR_LOG(save(), "failed to save, errno %d, %m", errno);
#define OR_LOG(succeeded, ...) OR_LOG_AT(confbkp::Where(), succeeded, __VA_ARGS__)
#define OR_LOG_AT(where, succeeded, ...) static_cast<bool>((succeeded) || (LOG_ERROR_AT(where, __VA_ARGS__), false))

/// Progress, and failures that the caller reports better. These lines are dropped.
#define LOG_TRACE(...) LOG_AT_LEVEL(3, confbkp::Where(), __VA_ARGS__)

/// The arguments of "[0x%04X %s:%d]", for a message that shows the platform's last error in a wording of its own.
#define PLATFORM_ERROR BRIKCErrGet(), BRIKCErrorGetFile(), BRIKCErrorGetLine()

/// For a helper that logs in its caller's name.
#define LOG_ERROR_AT(where, ...) LOG_AT_LEVEL(0, where, __VA_ARGS__)
#define LOG_PLATFORM_ERROR_AT(where, format, ...) \
    LOG_ERROR_AT(where, format ", qorverr=[0x%04X %s:%d]" __VA_OPT__(, ) __VA_ARGS__, PLATFORM_ERROR)

#define LOG_AT_LEVEL(level, where, format, ...) \
    confbkp_message(level, "%s:%d " format, confbkp::SourceName(where).text, (where).line __VA_OPT__(, ) __VA_ARGS__)

namespace confbkp {

/// A place in the sources. As a default argument it is the place of the call.
struct Where {
    explicit constexpr Where(const char* callersFile = __builtin_FILE(), int callersLine = __builtin_LINE())
        : file(callersFile), line(callersLine) {}

    const char* file;
    int line;
};

/// The file's name without its extension. It allocates nothing, so errno stays for a "%m" in the same line.
struct SourceName {
    explicit SourceName(Where where);

    char text[64];
};

/// What a log line shows in place of a value that may be a secret.
inline constexpr char kHidden[] = "(hidden)";

void reportInvalidArgument(const char* condition, Where where);

/// Passes isValid through. When it is false, reports the condition as an invalid argument and sets the platform error.
inline bool checkArgument(bool isValid, const char* condition, Where where = Where()) {
    if (!isValid) {
        reportInvalidArgument(condition, where);
    }
    return isValid;
}

/// For a catch-all handler: the text of the exception being handled, valid until that handler ends.
const char* exceptionText() noexcept;

/// For the catch-all handler of an exported function: logs the exception being handled.
void logException(Where where = Where()) noexcept;

/// The same, giving that function's failure result.
template <class Result>
Result failOnException(Result failure, Where where = Where()) noexcept {
    logException(where);
    return failure;
}

/// A line at syslog's warning priority, which confbkp_message cannot give.
void logWarning(const char* message, Where where = Where());

enum class EventLevel { Notice = 1, Warning = 2, Error = 3 };

struct Event {
    EventLevel level;
    uint32_t id;
    std::string s1, s2, s3, s4;
};

/// Tells the administrator. An event that cannot be raised is logged and changes no result.
void raiseEvent(const Event& event, Where where = Where());

}  // namespace confbkp
