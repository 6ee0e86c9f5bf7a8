// The home service: a folder for each user, in the shared folder "homes". A negative result is a failure.
#pragma once

#include <qorv/user.h>

inline constexpr char kHomesShare[] = "homes";

/// The key of the system settings that is "yes" while users of that origin have homes.
constexpr const char* homeServiceKey(AUTH_TYPE origin) {
    return origin == AUTH_LOCAL ? "userHomeEnable" : origin == AUTH_DOMAIN ? "enableduserhome" : "enableluserhome";
}

extern "C" {

/// Makes "homes" on that volume unless it is there; it must not be on another. Domain and LDAP users can have homes
/// only while local users have.
int QORVUserHomeEnablePure(const char* mountPath, AUTH_TYPE origin, int flags, int reserved);
/// The folders stay.
int QORVUserHomeDisablePure(AUTH_TYPE origin);
/// The same for all users.
int QORVUserHomeDisable();

/// 1 when "homes" has a recycle bin, else 0.
int QORVRecycleHomeShareStatusGet();
int QORVRecycleHomeShareStatusSet(int on);
}
