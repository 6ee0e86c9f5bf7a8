#pragma once

#include "util/log.h"

/// Whether a step succeeded; logs the message when it did not. For procedures that are one chain of such steps:
///
///     return OR_LOG(load(), "failed to load") && OR_LOG(save(), "failed to save, errno %d, %m", errno);
#define OR_LOG(succeeded, ...) static_cast<bool>((succeeded) || (LOG_ERROR(__VA_ARGS__), false))
