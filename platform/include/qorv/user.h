// User accounts. Names are matched without regard to letter case. Unless said otherwise, a negative result is a
// failure; a user that does not exist gives the error kErrNoSuchUser.
#pragma once

#include <sys/types.h>

#include <cstddef>

/// Where an account comes from; the values are bits of a mask.
enum AUTH_TYPE : int { AUTH_LOCAL = 1, AUTH_DOMAIN = 2, AUTH_LDAP = 8 };

inline constexpr uid_t kAdminUid = 1024;
inline constexpr char kAdminName[] = "admin";

/// Nine word-sized members.
struct QORVUSER {
    char* name;
    alignas(void*) uid_t uid;
    alignas(void*) gid_t gid;
    char* description;
    char* homePath;
    char* shell;
    char* mail;
    alignas(void*) int authType;
    void* reserved;
};
static_assert(sizeof(QORVUSER) == 9 * sizeof(void*) && offsetof(QORVUSER, shell) == 5 * sizeof(void*));

extern "C" {

/// Finds a user, local or of a directory service. The record is released with QORVUserFree.
int QORVUserGet(const char* name, QORVUSER** user);
void QORVUserFree(QORVUSER* user);
}
