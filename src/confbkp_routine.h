// What the engine asks of the routine table beyond its exported lookups.
#pragma once

#include <qorvconf-backup/routine.h>

#include "util/answer.h"

namespace confbkp {

/// Whether this system offers the routine's service: yes when any one of its support keys is set, no when every key
/// says no, and could not tell (logged) when a lookup failed and no key said yes. NULL gives no.
Answer<> routineSupport(const QORV::Backup::_tag_qorv_conf_exp_func_pair_* routine);

}  // namespace confbkp
