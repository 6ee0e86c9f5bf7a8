// The network ports that the system's services hold.
#pragma once

#include <cstddef>

struct BRIKPortRange {
    unsigned lower;
    unsigned upper;
    int isRange;  ///< 1 when lower and upper differ.
};

struct BRIKPortRangeSet;

struct QORVServicePorts {
    unsigned lower;
    unsigned upper;
    QORVServicePorts* pNext;
};

inline constexpr size_t kProtocolSize = 28;

extern "C" {

/// NULL on failure.
BRIKPortRangeSet* BRIKPortRangeCreate();
void BRIKPortRangeDestory(BRIKPortRangeSet* set);
/// Negative on failure.
int BRIKPortRangeAdd(BRIKPortRangeSet* set, const BRIKPortRange* range);
/// The set as a text such as "21,990:999", which the caller frees. NULL on failure.
char* BRIKPortRangeExport(const BRIKPortRangeSet* set);

/// 1 when a service other than those named (comma-separated) holds one of the exported ports; *conflicts then lists
/// those services' ranges. 0 when none does, negative on failure.
int BRIKIsPortConflict(const char* ownServices, const char* ports, const char* protocol, size_t protocolSize,
                       QORVServicePorts** conflicts);
void QORVServiceConfPortsFree(QORVServicePorts* conflicts);

/// The value of the last argument of QORVNetGetPortUsedInRange.
inline constexpr int kTcpPortsInUse = 1;
/// Fills at most *count entries with the ports from low to high that a service holds, and sets *count to how many
/// there are. Negative on failure.
int QORVNetGetPortUsedInRange(int* ports, int* count, int low, int high, int kind);
}
