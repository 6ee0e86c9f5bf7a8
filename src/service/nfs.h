#pragma once

#include "util/answer.h"
#include "util/log.h"

namespace confbkp {

/// Whether this model offers Kerberos for NFS. Could not tell, with a log line, when the platform cannot.
Answer<> supportsNfsKerberos(Where where = Where());

}  // namespace confbkp
