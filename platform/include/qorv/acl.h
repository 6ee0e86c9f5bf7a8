// Access control lists of folders. A folder is named by its path, with kByPath for the descriptor. Unless said
// otherwise, a negative result is a failure.
#pragma once

#include <qorv/share.h>

inline constexpr int kByPath = -1;
/// The query mode that asks for the folder's own entries, without those it inherits.
inline constexpr int kAclOwnEntries = 2;

struct QORVACL;

/// Whom one entry of a raw ACL names: a user or a group, by its name or by its id.
struct QORVACE {
    int isGroup;
    int byId;
    unsigned id;       ///< When byId.
    const char* name;  ///< Otherwise.
};

/// Says of one entry: 1 keep it, 0 leave it out, negative stop.
using QORVACEFilter = int (*)(const QORVACE* entry, void* context);

extern "C" {

/// 0 when the file system has no ACLs.
int QORVACLIsSupport(const char* path, int fd, int mode);

int QORVACLArchiveGet(const char* path, int fd, int* bits);
int QORVACLArchiveSet(const char* path, int fd, int bits);

/// The ACL as it is stored: positive with a block that the caller frees, 0 when the folder has none.
int QORVACLRawGetFromEA(const char* path, int fd, int mode, char** bytes, int* size);
int QORVACLRawSetToEA(const char* path, int fd, const char* bytes, int size);
/// The raw ACL of bytes without the entries that keep leaves out, everything else as it was, in a block that the
/// caller frees. Fails with kErrBadArgument when bytes are no raw ACL, and when keep stops.
int QORVACLRawFilter(const char* bytes, int size, QORVACEFilter keep, void* context, char** kept, int* keptSize);

/// An ACL with room for that many entries; NULL on failure.
QORVACL* QORVACLAlloc(int entries);
void QORVACLFree(QORVACL* acl);
int QORVACLSet(const char* path, int fd, const QORVACL* acl);
/// Gives a shared folder the ACL that a new one has.
int QORVShareDefaultAclSet(const _tag_QORVSHARE* share);

/// The most entries that an ACL may have.
int QORVACLGetMaxACECount();
int QORVACLSetMaxACECount(int count);
}
