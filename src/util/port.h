#pragma once

#include <qorvconf-backup/port_range.h>

#include "util/owned.h"

namespace confbkp {

void freePortRanges(ConfbkpPortRange* head);
using PortRanges = Owned<ConfbkpPortRange, freePortRanges>;

}  // namespace confbkp
