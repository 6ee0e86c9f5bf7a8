#pragma once

#include <optional>

#include "util/log.h"

namespace confbkp {

/// Whether this model offers Kerberos for NFS. Nothing, with a log line, when the platform cannot tell.
std::optional<bool> supportsNfsKerberos(Where where = Where());

}  // namespace confbkp
