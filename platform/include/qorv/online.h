// The online account that the appliance is logged in to, and what identifies the appliance there.
#pragma once

#include <cstddef>

/// Buffers that hold any installation id and any serial number.
inline constexpr size_t kInstallIdSize = 37;
inline constexpr size_t kSerialNumberSize = 36;

struct _tag_zelm_INFO_ {
    char id[64];
    char token[256];
};

extern "C" {

/// Negative when no account is logged in or the caller's effective user is not root; QORVZELMErrGet() tells which.
int QORVZELMAccountGet(_tag_zelm_INFO_* info);
int QORVZELMErrGet();

/// The id that the system got when it was installed. Negative on failure.
int QORVInstallIdGet(char* buffer, size_t size);
/// Negative on failure.
int BRIKGetSerialNumber(char* buffer, size_t size);
}
