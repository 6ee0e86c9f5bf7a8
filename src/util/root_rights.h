// Acting as root for a moment. The whole process does, so no other thread may run meanwhile.
#pragma once

#include <sys/types.h>

namespace confbkp {

struct Rights {
    uid_t user;
    gid_t group;
};

/// Makes root the effective user and group, as far as the process may, and gives the rights that it had.
Rights becomeRoot();
/// False when the process still has rights that it should have given up.
[[nodiscard]] bool returnTo(Rights rights);

}  // namespace confbkp
