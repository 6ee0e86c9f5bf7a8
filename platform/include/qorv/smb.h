// The Windows file service. A negative result is a failure.
#pragma once

#include <cstddef>

inline constexpr char kSmbConfig[] = "/etc/samba/smb.conf";
inline constexpr char kSmbGlobalSection[] = "global";

/// The values of QORVSMBAdvConf::serverSigning.
inline constexpr int kSigningDisabled = 0;
inline constexpr int kSigningAuto = 1;
inline constexpr int kSigningForced = 2;

/// The advanced options. Those marked belong to the domain membership, all others to the file service.
struct QORVSMBAdvConf {
    int symlinks;
    int widelinks;
    int msdfs;
    int level;  ///< The enhanced log.
    int enableVetoFiles;
    char vetoFiles[1024];
    int serverSigning;
    int dirSort;
    int nestedGroups;  ///< Domain: how deep groups may nest.
    int resetOnZeroVc;
    int rpcEnum;  ///< Domain: users and groups are enumerated over RPC.
    char reserved1[1028];
    int unixMask;
    int reserved2;
    int disableShadowCopy;
    char encryptTransport[1024];  ///< "no", "auto" or "force"; empty stands for "auto".
    int strictAllocate;
    int reserved3;
    int wildcardSearch;
    int durableHandles;
    int smb2Leases;
    int btrfsClone;
    int catia;
    int reserved4;
    int optimizeDb;
    int deleteVetoFiles;
    int fruitLocking;
    int accessBasedShareEnum;
    int logCreate;
    int logWrite;
    int logMove;
    int logDelete;
    int logRead;
    int logRename;
    int logPermissionChange;
};
static_assert(sizeof(QORVSMBAdvConf) == 3204 && offsetof(QORVSMBAdvConf, unixMask) == 2092 &&
              offsetof(QORVSMBAdvConf, logCreate) == 3176);

/// Which of the options QORVSMBAdvConfSet applies; the others stay as they are.
inline constexpr int kSmbFileServiceOptions = 1;
inline constexpr int kSmbDomainOptions = 2;

extern "C" {

int QORVSMBAdvConfGet(QORVSMBAdvConf* conf);
int QORVSMBAdvConfSet(QORVSMBAdvConf conf, int options);

/// The WINS server, empty when there is none. 0 on success.
int QORVWinsGet(char* server, int size);
int QORVWinsSet(const char* server);

/// Writes a key of the global section of kSmbConfig.
int QORVWinsSetGlobalSectionKey(const char* key, const char* value);
}
