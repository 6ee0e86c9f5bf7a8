// The bandwidth limits of single users and groups. A negative result is a failure.
#pragma once

#include <cstddef>
#include <cstdint>

enum class BandwidthOwner : int32_t { User = 1, Group = 2 };

/// The limits of one account for one protocol.
struct [[gnu::packed, gnu::aligned(4)]] QORVAccountBandwidth {
    uint32_t id;
    char reserved1[4];
    int32_t state;  ///< 0 when the account never had limits for the protocol.
    int32_t protocol;
    BandwidthOwner owner;
    char reserved2[40];
    uint64_t uploadRate;
    uint64_t downloadRate;
    char reserved3[16];
    uint64_t uploadRate2;
    uint64_t downloadRate2;
    char reserved4[8];
    char schedulePlan[256];
};
static_assert(sizeof(QORVAccountBandwidth) == 372 && offsetof(QORVAccountBandwidth, uploadRate) == 60 &&
              offsetof(QORVAccountBandwidth, uploadRate2) == 92);

extern "C" {

int QORVBandwidthConfGetByID(BandwidthOwner owner, unsigned id, int protocol, QORVAccountBandwidth* limits);
int QORVBandwidthConfSetByID(const QORVAccountBandwidth* limits);
}
