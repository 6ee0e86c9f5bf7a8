// The NFS service as a whole. Unless said otherwise, a negative result is a failure.
#pragma once

#include <cstddef>

#include <qorv/strings.h>

inline constexpr char kNfsIdMapFile[] = "/etc/idmapd.conf";
inline constexpr char kNfsKeytabFile[] = "/etc/nfs/krb5.keytab";

struct QORVNFSConf {
    int readSize;
    int writeSize;
    char principal[516];
    int v4Enable;
    int defUnixEnable;
    int statdPort;
    int nlmPort;
    int customPortEnable;
};
static_assert(sizeof(QORVNFSConf) == 544 && offsetof(QORVNFSConf, v4Enable) == 524);

/// How NFSv4 maps names. The record and its texts come from malloc.
struct QORVNFSIDMap {
    char* domain;
    char* nobodyUser;
    char* nobodyGroup;
    char* mapMethod;
    char* gssMapMethod;
    BRIKSZHASH* entries;  ///< From a principal to a local name.
};

extern "C" {

int QORVNFSConfGet(QORVNFSConf* conf);
int QORVNFSConfSet(const QORVNFSConf* conf);

/// What kNfsIdMapFile holds, released with QORVNFSIDMapFree. NULL on failure.
QORVNFSIDMap* QORVNFSIDMapGet();
int QORVNFSIDMapSet(const char* path, const QORVNFSIDMap* idMap);
/// Releases the record and all that it holds. NULL is ignored.
void QORVNFSIDMapFree(QORVNFSIDMap* idMap);

/// 1 when this model supports Kerberos, 0 when it does not.
int QORVNFSSupportKerberos();
/// Makes a copy of the file the system's keytab.
int QORVNFSKeytabImport(const char* path);
int QORVNFSKeytabRemove();
}
