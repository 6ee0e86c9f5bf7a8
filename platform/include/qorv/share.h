// Shared folders. Names are matched without regard to letter case. Unless said otherwise, a negative result is a
// failure; a folder that does not exist gives the error kErrNoSuchShare.
#pragma once

/// The three lists separate accounts by "," and write a group as "@" and its name.
struct _tag_QORVSHARE {
    char* name;
    char* description;
    char* path;
    char* denyList;
    char* rwList;
    char* roList;
    int fType;
    int browseable;
    int ftpPrivilege;
    int status;
    int reserved;
    int encKeyLen;
};
