// The key/value tables that the router edition's modules keep beside the backup's fixed schema.
#pragma once

#include "service/settings_record.h"

namespace confbkp {

inline constexpr char kVersionKey[] = "CONFBKP_VERSION";

}  // namespace confbkp
