// Time synchronisation, time zone and code page. A negative result is a failure.
#pragma once

#include <cstddef>

struct QORVNtpConf {
    int enable;  ///< Non-zero: synchronise with the server.
    char reserved1[10];
    char server[64];
    char reserved2[66];
    int runAsServer;  ///< Non-zero: the appliance serves time.
};
static_assert(sizeof(QORVNtpConf) == 148 && offsetof(QORVNtpConf, server) == 14);

extern "C" {

int QORVNtpGet(QORVNtpConf* conf);
int QORVNtpSetConfig(QORVNtpConf* conf);

/// *length receives the length of the zone's name.
int QORVZoneGet(char* zone, size_t size, int* length);
int QORVZoneSet(const char* zone);

/// Checks the name of a code page, which is three small letters, and with a non-zero store makes it the system's.
int BRIKCCodePageSet(int store, const char* codePage);
}
