/*
 * Writes the shares of this system into the backup database: one settings row for each share, a
 * row for each account in its privilege lists and a row for each NFS rule. ShareInfoWrite takes
 * one share through these steps in order, after checking its file system and saving the key of an
 * encrypted one. Helpers return an empty optional or false after a failure, and a single failure
 * ends the whole export. The saved keys are packed once all shares are through.
 */
#include <cerrno>

#include <qorv/acl.h>
#include <qorv/base64.h>
#include <qorv/filesystem.h>
#include <qorv/group.h>
#include <qorv/system.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/utility.h>

#include "share/share_record.h"
#include "util/features.h"
#include "util/quota_unit.h"

using namespace confbkp;

namespace {

constexpr uint32_t kEventFolderIsGone = 0x12100058;
constexpr uint32_t kEventFolderIsUnreadable = 0x12100059;

// text is base64, while size counts the raw bytes before encoding, so the two do not match in
// length.
struct Acl {
    int archive = 0;
    std::string text;
    int size = 0;
};

std::optional<FsType> fileSystemOf(const Share& share) {
    int isEncryption = 0;
    if (BRIKShareIsEncryptionGet(&share, &isEncryption) < 0) {
        LOG_ERROR("Failed to call BRIKShareIsEncryptionGet():[%s].", share.name);
        return std::nullopt;
    }
    // The path of an encryption folder exists only while that is mounted.
    if (isEncryption) {
        QORVVOLInfo volume{};
        if (QORVMountVolInfoGet(share.path, &volume) < 0) {
            LOG_ERROR("Fail get volume of the share :[%s].", share.name);
            return std::nullopt;
        }
        return volume.fsType;
    }
    const int type = QORVGetFSType(share.path, 0);
    if (type == -1) {
        // errno has to be read before the log call, which may change it. A folder that is gone
        // raises a different event from one that is there but cannot be examined.
        const uint32_t event = errno == ENOENT ? kEventFolderIsGone : kEventFolderIsUnreadable;
        LOG_PLATFORM_ERROR("QORVGetFSType() failed[%s][%m]", share.path);
        raiseEvent({EventLevel::Error, event, share.name, share.path});
        return std::nullopt;
    }
    return static_cast<FsType>(type);
}

// A share on any other type is left out by ShareInfoWrite without failing the export.
bool isBackedUp(FsType type) {
    return type == FsType::Ext3 || type == FsType::Ext4 || type == FsType::Btrfs || type == FsType::Cluster;
}

std::optional<Acl> aclOf(const char* path) {
    Acl acl;
    // A path without ACL support is no failure: the default Acl, with zeros and empty text, goes
    // into the row.
    if (!QORVACLIsSupport(path, kByPath, kAclOwnEntries)) {
        return acl;
    }
    if (QORVACLArchiveGet(path, kByPath, &acl.archive) < 0) {
        LOG_PLATFORM_ERROR("QORVACLArchiveGet() failed, path=[%s]", path);
        return std::nullopt;
    }
    CString bytes;
    const int found = QORVACLRawGetFromEA(path, kByPath, kAclOwnEntries, outPtr(bytes), &acl.size);
    if (found < 0) {
        LOG_PLATFORM_ERROR("QORVACLRawGetFromEA() failed");
        return std::nullopt;
    }
    if (found > 0) {
        // Base64 turns every 3 bytes, or a started group of 3, into 4 characters; the 2 extra
        // bytes leave room for the terminator. For 10 bytes this is (10 + 2) / 3 = 4 groups, 16
        // characters and a buffer of 18.
        std::vector<char> text((static_cast<size_t>(acl.size) + 2) / 3 * 4 + 2);
        if (!BRIKCBase64SzEncodeFull(bytes.get(), acl.size, text.data(), text.size(), 0)) {
            LOG_ERROR("failed to base64 encode");
            return std::nullopt;
        }
        acl.text = text.data();
    }
    return acl;
}

// An empty result means failure and stops the export, so it must be kept apart from 0. Where share
// quotas are not offered, limit stays 0 and goes through wholeQuota like a value that was read.
std::optional<long long> quotaOf(const Share& share) {
    float limit = 0;
    const Answer<> isOffered = isSupported("support_share_quota");
    if (isOffered.isUnknown()) {
        return std::nullopt;
    }
    if (isOffered.isFound() && QORVQuotaShareQuotaGet(&share, &limit) != 0) {
        // This one error counts as a quota of 0, so that the share is still exported. The code is
        // fetched before anything else is called that could replace it.
        if (BRIKCErrGet() == kErrNotSupported) {
            return 0;
        }
        LOG_PLATFORM_ERROR("QORVQuotaShareQuotaGet() failed");
        return std::nullopt;
    }
    const auto quota = wholeQuota(limit);
    if (!quota) {
        LOG_ERROR("invalid quota[%0.f] of share[%s]", limit, share.name);
    }
    return quota;
}

std::optional<long long> btrfsSettingsOf(const char* path) {
    const int noCopyOnWrite = BRIKFSGetBTRFSNodatacow(path);
    if (noCopyOnWrite < 0) {
        LOG_ERROR("Failed to BRIKFSGetBTRFSNodatacow[%s]", path);
        return std::nullopt;
    }
    const int compression = BRIKFSGetBTRFSCompression(path);
    if (compression < 0) {
        LOG_ERROR("Failed to BRIKFSGetBTRFSCompression[%s]", path);
        return std::nullopt;
    }
    // The first setting is inverted: the platform reports that copy on write is off, the backup
    // stores that it is on. A reading of 0 with compression 1 gives both bits; a reading of 1 with
    // compression 0 gives 0.
    return (noCopyOnWrite != 1 ? kShareCopyOnWrite : 0) | (compression == 1 ? kShareCompression : 0);
}

bool writeSettingsRow(_tag_qorv_confbkp* h, const Share& share, const char* dataPath, FsType type) {
    const auto acl = aclOf(dataPath);
    // Checking quota alone covers both steps, because a missing ACL leaves it empty too. That is
    // why acl may be dereferenced further down.
    const auto quota = acl ? quotaOf(share) : std::nullopt;
    if (!quota) {
        return false;
    }
    // The 0 becomes an optional that holds 0, so other file systems pass the check below; only a
    // failed Btrfs reading is empty.
    const auto advanced = type == FsType::Btrfs ? btrfsSettingsOf(dataPath) : 0;
    if (!advanced) {
        return false;
    }
    // The statement names no columns, so the 13 values must stay in the order of the table's
    // columns. The platform words go out as unsigned digits.
    const Sql insert("insert into %s values('%q','%q','%q','%u','%u','%u','%u','%u','%d','%q','%d','%lld','%lld')",
                     kShareTable, share.name, orEmpty(share.description), share.path, share.browseable, share.status,
                     share.ftpPrivilege, share.fType, share.encKeyLen, acl->archive, acl->text, acl->size, *quota,
                     *advanced);
    if (std::string reason; !tryExecute(h, insert, reason)) {
        LOG_ERROR("Cann't insert confbkp_share_tb table: %s %s", insert.c_str(), reason.c_str());
        return false;
    }
    return true;
}

// An entry that names no account has no row. One that cannot be looked up might be a denial, and must not get lost.
bool writePrivilegeRow(_tag_qorv_confbkp* h, const char* shareName, const std::string& entry, const char* privilege) {
    // Only the holder that matches isGroup is filled; the other stays null, so each later access
    // has to choose by isGroup again.
    Owned<QORVUSER, QORVUserFree> user;
    Owned<QORVGROUP, QORVGroupFree> group;
    const bool isGroup = entry.starts_with(kGroupMark);
    const int found =
        isGroup ? QORVGroupGet(entry.c_str() + 1, outPtr(group)) : QORVUserGet(entry.c_str(), outPtr(user));
    if (found < 0) {
        // Only the "no such" code of the kind that was asked for lets the entry go. Any other code
        // fails the share.
        if (BRIKCErrGet() == (isGroup ? kErrNoSuchGroup : kErrNoSuchUser)) {
            return true;
        }
        LOG_PLATFORM_ERROR("Failed to look up the account [%s]", entry.c_str());
        return false;
    }
    // The id is stored next to the name, and the import finds the account by that id.
    const Sql insert("insert into %s values('%q','%s','%u','%q','%q')", kPrivilegeIdTable, shareName,
                     isGroup ? "group" : "user", isGroup ? group->gid : user->uid, isGroup ? group->name : user->name,
                     privilege);
    if (std::string reason; !tryExecute(h, insert, reason)) {
        LOG_ERROR("insert table failed, cmd=[%s], errMsg=[%s]", insert.c_str(), reason.c_str());
        return false;
    }
    return true;
}

// Each item of kPrivileges names a member of Share that holds a comma-separated list, and the
// label under which its entries are stored.
bool ExportRoRwDeny(_tag_qorv_confbkp* h, const Share& share) {
    for (const Privilege& privilege : kPrivileges) {
        const char* list = orEmpty(share.*privilege.list);
        for (const std::string& entry : split(list, ',')) {
            // Splitting an empty list or a doubled comma can give empty entries, which name nobody
            // and are skipped.
            if (!entry.empty() && !writePrivilegeRow(h, share.name, entry, privilege.name)) {
                LOG_ERROR("ExportRoRwDeny() failed, share=[%s], priv=[%s]", share.name, list);
                return false;
            }
        }
    }
    return true;
}

bool writeNfsRules(_tag_qorv_confbkp* h, const char* path) {
    Owned<NFS_RULE_EXTEND, QORVNFSRuleExtFree> rules;
    const int found = QORVNFSRuleExtGet(kNfsRulesFile, path, outPtr(rules));
    if (found < 0) {
        // Restoring a folder without rows clears its rules.
        LOG_ERROR("Failed to QORVNFSRuleGet(/etc/exports, %s)", path);
        return false;
    }
    // Only a result of 1 comes with rules to walk; otherwise the loop starts at null and the share
    // gets no rows. Rows are keyed by the share's path, not by its name, and queryNfsRules selects
    // them in the same way.
    for (const auto* rule = found == 1 ? rules->first : nullptr; rule; rule = rule->next) {
        const Sql insert("insert into %s values('%q','%q','%u','%u','%u','%u','%u','%u','%u','%u')", kNfsRuleTable,
                         path, rule->host, rule->privilege, rule->root_squash, rule->sync, rule->insecure, rule->sys,
                         rule->krb5, rule->krb5i, rule->krb5p);
        if (std::string reason; !tryExecute(h, insert, reason)) {
            LOG_ERROR("Cannot insert share nfs rule table: %s %s", insert.c_str(), reason.c_str());
            return false;
        }
    }
    return true;
}

bool ShareInfoWrite(_tag_qorv_confbkp* h, const char* name) {
    const ShareRef share = findShare(name);
    if (!share) {
        LOG_ERROR("Fail get the share :[%s].", name);
        return false;
    }
    const auto type = fileSystemOf(*share);
    if (!type) {
        return false;
    }
    // Returning true here lets the export go on with the next share; false would end it for all of
    // them.
    if (!isBackedUp(*type)) {
        LOG_ERROR("Not support FS type of this share :[%s], skip it.", name);
        return true;
    }
    // These say how the folder stands on this system just now, and are no setting to carry to another.
    for (const ShareFlag* flag : {&kReadOnlyFlag, &kAutoDecryptFlag, &kForbiddenFlag}) {
        // This must come before writeSettingsRow, which stores the state of this same share
        // object.
        if (!flag->write(share.get(), false)) {
            return false;
        }
    }
    // The ACL and the Btrfs settings are read from this path, while the rows record share->path.
    const auto dataPath = dataPathOf(*share);
    if (!dataPath) {
        return false;
    }
    // Without its key, the folder could never be opened from this backup.
    if (share->status & kShareEncryption && QORVBackupEncryptKeyBkp(share.get(), ConfBkpDirPathGet(h)) < 0) {
        LOG_ERROR("QORVBackupEncryptKeyBkp() failed! share=[%s]", name);
        return false;
    }
    return writeSettingsRow(h, *share, dataPath->c_str(), *type) && ExportRoRwDeny(h, *share) &&
           writeNfsRules(h, share->path);
}

}  // namespace

int QORVConfbkpShareExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    StringList names;
    if (QORVShareEnum(names.out(), kSharesToBackUp) < 0) {
        LOG_ERROR("[%X] Failed to QORVShareEnum", BRIKCErrGet());
        return -1;
    }
    // The copy is used for the clean-up and for packing, after the calls in the loop.
    const std::string dir = ConfBkpDirPathGet(h);
    for (const char* name : names) {
        if (!ShareInfoWrite(h, name)) {
            LOG_ERROR("Fail to write share info!");
            // Shares handled earlier may have left their keys in this folder, and a failed export
            // must not leave them lying there.
            ConfBkpRemoveAll((dir + '/' + kKeyFolder).c_str());
            return -1;
        }
    }
    if (QORVConfbkpTarTmpEncDir(dir.c_str()) < 0) {
        LOG_ERROR("QORVConfbkpTarTmpEncDir() failed, dir=[%s]", dir.c_str());
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
