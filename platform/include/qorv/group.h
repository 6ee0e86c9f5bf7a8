// Groups. Names are matched without regard to letter case. Unless said otherwise, a negative result is a failure; a
// group that does not exist gives the error kErrNoSuchGroup.
#pragma once

#include <sys/types.h>

#include <qorv/user.h>

inline constexpr gid_t kUsersGid = 100;
inline constexpr gid_t kAdministratorsGid = 101;

struct QORVGROUP {
    char* name;
    gid_t gid;
    char** members;  ///< Ends with NULL.
    int authType;
    void* reserved;
};
