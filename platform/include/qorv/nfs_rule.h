// Which hosts may reach a shared folder over NFS, and how. Unless said otherwise, a negative result is a failure.
#pragma once

inline constexpr char kNfsRulesFile[] = "/etc/exports_qorv";

struct NFS_OPTION_EXTEND {
    char host[1024];
    int privilege;
    int root_squash;
    int sync;
    int insecure;
    int reserved;
    int krb5;
    int krb5i;
    int krb5p;
    int sys;
    NFS_OPTION_EXTEND* next;
};

/// The rules of one folder. The head and each entry are blocks from calloc.
struct NFS_RULE_EXTEND {
    char path[508];
    NFS_OPTION_EXTEND* first;
};

extern "C" {

/// 1, with a list for QORVNFSRuleExtFree, when the folder has rules; 0 when it has none.
int QORVNFSRuleExtGet(const char* file, const char* path, NFS_RULE_EXTEND** rules);
/// Replaces the folder's rules; NULL leaves it without any.
int QORVNFSRuleExtSetAll(const char* path, const NFS_RULE_EXTEND* rules);
void QORVNFSRuleExtFree(NFS_RULE_EXTEND* rules);
}
