// What the appliance is and supports, and how it tells its administrator of events.
#pragma once

#include <cstddef>

#include <qorv/strings.h>

inline constexpr size_t kHostnameSize = 64;

extern "C" {

/// Non-zero when this model has the support key.
int BRIKCSupportGet(const char* key);

/// Fills a buffer of kHostnameSize bytes. 1, or negative on failure.
int QORVLnxGetHostname(char* name);
/// Negative on failure.
int QORVLnxSetHostname(const char* name);

/// Writes an entry to the administrator's system log. Negative on failure.
int QORVLogSet1(int log, int level, int messageId, const char* s1, const char* s2, const char* s3, const char* s4);

/// Sends a notification to the administrator. 0 on success.
int QORVSysNotifySendNotifiction(const char* tag, BRIKSZHASH** parameters);
int QORVSysNotifySendNotifictionEx(const char* tag, BRIKSZHASH* parameters, int flags);
}
