// Groups. Names are matched without regard to letter case. Unless said otherwise, a negative result is a failure; a
// group that does not exist gives the error kErrNoSuchGroup.
#pragma once

#include <sys/types.h>

#include <qorv/user.h>

inline constexpr gid_t kUsersGid = 100;
inline constexpr gid_t kAdministratorsGid = 101;
/// Asks the platform to choose the id of a new group.
inline constexpr gid_t kAnyGid = -1;
inline constexpr char kUsersName[] = "users";
inline constexpr char kAdministratorsName[] = "administrators";

/// The longest texts of a local group that the setters store: a name in characters, a description in bytes.
inline constexpr size_t kLongestGroupName = 32;
inline constexpr size_t kLongestGroupDescription = 1024;

struct QORVGROUP {
    char* name;
    gid_t gid;
    char** members;  ///< Ends with NULL.
    int authType;
    void* reserved;
};

extern "C" {

/// Finds a group, local or of a directory service. The record is released with QORVGroupFree.
int QORVGroupGet(const char* name, QORVGROUP** group);
int QORVGroupGetByGID(gid_t gid, QORVGROUP** group);
/// The same among the local groups, the system's own included.
int QORVGroupGetLocal(const char* name, QORVGROUP** group);
int QORVGroupGetLocalByGID(gid_t gid, QORVGROUP** group);
void QORVGroupFree(QORVGROUP* group);
int QORVGroupGetGID(const char* name, gid_t* gid);
/// A new text in *description, which the caller frees; *size receives its size.
int QORVGroupDescGet(const char* name, char** description, size_t* size);

/// 1 for the id of a local group, else 0.
int BRIKGroupIsLocalGid(gid_t gid);
/// 1 for the ids of the system's own groups, users and administrators among them, else 0.
int QORVGroupIsReservedLocalGid(gid_t gid);

/// Appends the groups of the AUTH_TYPE mask by rising id, without the system's hidden ones, and gives their number.
int BRIKGroupEnum(BRIKSZLIST** names, int authTypes, const char* domain);
int QORVGroupTotalNum(int authTypes);

/// Gives the local group oldName the record's name and members, keeping its gid; a NULL old name makes a new group
/// with the record's gid.
int QORVLocalAccountGroupSet(const char* oldName, const QORVGROUP* group);
int QORVLocalAccountGroupDescSet(const char* name, const char* description);
}
