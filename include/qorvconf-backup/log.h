// The two logs: syslog for engineers, and the event log that the administrator reads.
#pragma once

#include <qorvconf-backup/api.h>

extern "C" {

/// Levels below 2 go to syslog at the error priority; the others are dropped. errno is left as it was.
QORVCONF_API void confbkp_message(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Raises an event: level 1 is a notice, 2 a warning, 3 an error. Unused strings are "". Negative on failure.
QORVCONF_API int ConfbkpLogSet(int ignored, int level, int msgId, const char* s1, const char* s2, const char* s3,
                               const char* s4);
}
