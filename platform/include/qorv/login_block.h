// Blocking after repeated failed logins: auto-block by address, smart-block by account.
#pragma once

#include <cstddef>

/// Auto-block is off while attempts and attemptMin are both 0.
struct QORVAutoBlockConf {
    int attempts;
    int attemptMin;
    int expiredDay;  ///< 0: a block never expires.
};

struct SmartBlockHandle;

/// 1 when it is on; then attempts, minutes and lock minutes, for untrusted and for trusted clients.
inline constexpr size_t kSmartBlockValueCount = 7;

extern "C" {

/// Negative on failure.
int QORVAutoBlockConfGet(QORVAutoBlockConf* conf);
int QORVAutoBlockConfSet(const QORVAutoBlockConf* conf);

/// *handle stays as it is on failure. The calls below refuse a NULL handle.
void SmartBlockInitialize(SmartBlockHandle** handle);
void SmartBlockFinalize(SmartBlockHandle* handle);
/// 0 on success.
int SmartBlockConfigGetAll(SmartBlockHandle* handle, unsigned* values);
int SmartBlockConfigSetAll(SmartBlockHandle* handle, const unsigned* values);
}
