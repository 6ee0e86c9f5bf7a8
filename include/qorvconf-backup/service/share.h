// The routine "share": shared folders with their privileges, ACLs, NFS rules, quotas and keys.
#pragma once

#include <json/value.h>

#include <list>
#include <string>

#include <qorv/nfs_rule.h>
#include <qorv/share.h>

#include <qorvconf-backup/db_share.h>

/// One folder of a backup. The lists are written as in _tag_QORVSHARE, with the names that the accounts have here.
struct _tag_qorv_conf_share {
    char* name;
    char* description;
    char* path;
    int notHideShare;
    int ShareStatus;
    char* rwList;
    char* roList;
    char* denyList;
    int FTPPrivilege;
    int fType;
    NFS_RULE_EXTEND* nfsRules;  ///< NULL when there are none; else in the reverse order of their rows.
    int EncKeyLen;
    int acl_archive;
    char* acl;     ///< Base64; may be NULL.
    int acl_size;  ///< Of the decoded bytes.
    long long quota;
    long long adv_setting;
};

/// Bits of adv_setting.
inline constexpr long long kShareCopyOnWrite = 0x1;
inline constexpr long long kShareCompression = 0x2;

extern "C" {

/// Folders on a file system that cannot be restored to are left out.
QORVCONF_API int QORVConfbkpShareExport(_tag_qorv_confbkp* h);

/// Appends the names of the backup's folders. In the formats 1 and 2, this and all that reads folders below needs the
/// record of the shared folders to be the current one.
QORVCONF_API int QORVConfbkpShareEnum(_tag_qorv_confbkp* h, BRIKSZLIST** names);
/// Replaces a cleared or filled record by the backup's folder of exactly that name. Accounts that do not exist here
/// are left out of its lists. The caller passes the record to Destory, whatever the outcome.
QORVCONF_API int QORVConfbkpShareQuery(_tag_qorv_confbkp* h, const char* name, _tag_qorv_conf_share* out);
/// The same for the next folder in the body of a record of that version; its lists stay as they were written.
QORVCONF_API int QORVSysbkpIReadShare(int fd, int version, _tag_qorv_conf_share* out);
QORVCONF_API int QORVConfbkpShareDestory(_tag_qorv_conf_share* rec);

/// Copies the key of an encryption folder into the key folder of the backup in dir.
QORVCONF_API int QORVBackupEncryptKeyBkp(_tag_QORVSHARE* share, const char* dir);
/// Replaces that key folder, if there is one, by the archive "encrypt".
QORVCONF_API int QORVConfbkpTarTmpEncDir(const char* dir);
/// Installs the backup's key for the folder.
QORVCONF_API int QORVBackupEncryptKeyRcvr(const char* dir, int autoDecrypt, _tag_QORVSHARE* share);
}

namespace QORV::Backup {

/// Gives each folder its verdict and changes nothing else. False when that cannot be done; verdicts given so far stay.
QORVCONF_API bool QORVConfbkpShareCheck(std::list<SharedFolder>& folders, bool neverRename);
/// The same, after taking inBackup and each folder's kind from the backup.
QORVCONF_API bool QORVConfbkpShareCheck(_tag_qorv_confbkp* h, std::list<SharedFolder>& folders, bool neverRename);

/// False when the backup's folder, which may be NULL, can be written over the local one: neither is an encryption
/// folder, and both or neither are Windows-style.
QORVCONF_API bool QORVConfbkpNeedRenameCurrentShare(_tag_QORVSHARE* current, const _tag_qorv_conf_share* backup);

/// Appends {"name_current", "name_after", "is_encryption", "is_encrypted"} for each local folder that a restore of
/// all folders would rename out of the way.
QORVCONF_API bool ConfbkpShareConflictList(_tag_qorv_confbkp* h, Json::Value& out);

/// Restores the folders of shareList, in which an encryption folder is written "@name@", or all that the backup has.
/// A listed folder that the backup lacks is made with default settings. A local folder of another kind is renamed out
/// of the way with its files or, with neverRename, keeps its encryption and takes the other settings.
/// A folder that fails makes the result -1 and does not stop the rest, whose final names are appended to restored.
QORVCONF_API int QORVConfbkpShareImport(_tag_qorv_confbkp* h, BRIKSZLIST* shareList, bool allShares, bool neverRename,
                                        std::list<std::string>& restored);

/// How many more folders may be made, or -1.
QORVCONF_API int share_limit_get();

}  // namespace QORV::Backup
