// The bandwidth limit of a whole service. A negative result is a failure.
#pragma once

#include <cstddef>

inline constexpr int kGlobalBandwidthFtp = 4;
inline constexpr int kGlobalBandwidthRsync = 8;

struct QORVBandwidthGlobalConf {
    int service;
    int isEnabled;
    int uploadLimit;
    int downloadLimit;
    int reserved[2];
    char plan[256];  ///< When the limit applies.
};
static_assert(sizeof(QORVBandwidthGlobalConf) == 280 && offsetof(QORVBandwidthGlobalConf, plan) == 24);

extern "C" {

int QORVBandwidthGlobalConfGet(int service, QORVBandwidthGlobalConf* conf);
int QORVBandwidthGlobalConfSet(const QORVBandwidthGlobalConf* conf);
}
