/*
 * Restores shared folders from a configuration backup, and tells beforehand what that would do to
 * them. Check and import share one verdict, ShareCheckOne(), which the import asks again before it
 * changes a folder. An import first notes which folders are the appliance's own, then turns its
 * list into requests and handles them one by one: look up, judge, move aside or rename, write,
 * recover the key. One Restore carries the volumes, the names and the count of folders that may
 * still be made through all of them. A failed folder does not stop the others.
 */
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <set>

#include <qorv/acl.h>
#include <qorv/base64.h>
#include <qorv/filesystem.h>
#include <qorv/system.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/utility.h>

#include "account/here.h"
#include "run/before_restore.h"
#include "share/folder_acl.h"
#include "share/share_record.h"
#include "util/answer.h"
#include "util/backup_path.h"
#include "util/features.h"
#include "util/outcome.h"
#include "util/quota_unit.h"
#include "util/system.h"
#include "util/text_limit.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr uint32_t kEventNoVolume = 0x11502008;
constexpr uint32_t kEventRemoteMount = 0x11502009;
constexpr uint32_t kEventTooManyFolders = 0x12100051;
constexpr uint32_t kEventRenameFailed = 0x12100056;
constexpr uint32_t kEventVoraRename = 0x1210012D;
constexpr uint32_t kEventVoraInaccessible = 0x1210012E;
constexpr uint32_t kEventReadOnlySkipped = 0x1210012F;
// Raised for each request that fails, after whatever more exact event the failure itself raised,
// so one folder may give several.
constexpr uint32_t kEventFolderFailed = 0x12100132;
constexpr uint32_t kEventZ9Skipped = 0x1210014F;

// ---- What the check and the restore both look at

// Nothing when the volumes cannot be listed, which is not the same as having none.
std::optional<VolumeList> SupportedVolumeListGet() {
    auto listed = mountedVolumes();
    if (!listed) {
        return std::nullopt;
    }
    VolumeList volumes = std::move(*listed);
    if (!volumes) {
        LOG_ERROR("Fail to get volume info");
    } else if (ConfBkpVolumeFSFilter(outPtr(volumes)) < 0) {
        LOG_ERROR("ConfBkpVolumeFSFilter failed");
    } else if (ConfBkpVolumeWritableFilter(outPtr(volumes)) < 0) {
        LOG_ERROR("ConfBkpVolumeWritableFilter failed");
    }
    return volumes;
}

Answer<> readVoraFlag(const Share& share, Where where = Where()) {
    int on = 0;
    if (BRIKShareIsClusterGet(&share, &on) < 0) {
        LOG_PLATFORM_ERROR_AT(where, "QORVShareIsClusterGet() failed, path=[%s]", share.path);
        return Answer<>::unknown();
    }
    return Answer<>::of(on != 0);
}

// No folder at all is absent, not unknown, so a caller can ask before it knows whether there is a
// local folder.
Answer<> isVoraFolder(const Share* share) {
    return share ? readVoraFlag(*share) : Answer<>::absent();
}

// Fills rec with the backup's folder of that name, in whatever letter case, and of the same state of encryption.
Answer<> conf_share_get(const ShareNames& names, _tag_qorv_confbkp* h, const DBShare& wanted, BackupShare& rec) {
    const BRIKSZLIST* backupNames = names.inBackup().get();
    const int index = BRIKCSzListCaseFind(backupNames, wanted.getName().c_str());
    if (index < 0) {
        return Answer<>::absent();
    }
    if (QORVConfbkpShareQuery(h, BRIKCSzListGet(backupNames, index), &rec) < 0) {
        LOG_ERROR("QORVConfbkpShareQuery() failed");
        return Answer<>::unknown();
    }
    // rec has been filled even when the state of encryption differs and the answer is absent, so a
    // caller may use it only on a found answer. A plain folder docs that was asked for thus does
    // not match an encrypted docs in the backup.
    return Answer<>::of(((rec.ShareStatus & kShareEncryption) != 0) == wanted.isEncryption());
}

// Puts the backup's kind in place of what was asked for, so that the verdict is about the folder
// that would be written. Encryption is left out because conf_share_get() finds only a record that
// agrees on it already.
void takeKind(const BackupShare& rec, DBShare& share) {
    share.setWinShare(rec.ShareStatus & kShareWindowsStyle);
    share.setACL(rec.ShareStatus & kShareAclMode);
    share.setVora(rec.ShareStatus & kShareVora);
}

// A folder keeps its files, and so their inode, when it is renamed; one made later under its name has others. Empty for
// a folder without files, which no restore makes.
std::optional<std::string> identityOf(const Share& local) {
    const auto path = dataPathOf(local);
    if (!path) {
        return std::nullopt;
    }
    struct stat status {};
    if (lstat(path->c_str(), &status) == 0) {
        // Device 41 and inode 257 give 41:257. The device belongs in it because inode numbers are
        // unique only within one file system.
        return std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino);
    }
    // Empty text and nothing differ: a missing directory gives an empty identity, while another
    // error gives nothing, which callers treat as could not tell.
    if (errno == ENOENT) {
        return "";
    }
    LOG_ERROR("Fail to stat [%s] of share [%s], err=[%d/%m]", path->c_str(), local.name, errno);
    return std::nullopt;
}

// The folders that were here before the restore. A restore run again after a death finds those that the dead run made
// as well, half written, and writes them as it would have made them, rather than keep them as the appliance's own. A
// folder whose files could not be looked at is noted by its name: nothing can then tell whether it is the appliance's
// own, and it fails alone.
class OwnFolders {
public:
    bool load() {
        StringList names;
        if (QORVShareEnum(names.out(), kSharesOfEveryKind) < 0) {
            LOG_ERROR("[%X] Failed to QORVShareEnum", BRIKCErrGet());
            return false;
        }
        std::string live;
        for (const char* name : names) {
            live += noteOf(name) + '\n';
        }
        // The state of this moment goes in, and the one noted when the restore began comes back.
        // After a run that died that is the earlier note, so the folders that the dead run made
        // are missing from it.
        const auto noted = stateBeforeRestore("shared folders", live);
        if (!noted) {
            return false;
        }
        for (std::string& line : split(*noted, '\n')) {
            if (line.starts_with(kUnreadable)) {
                // substr(1) drops the mark and keeps the name: ?Docs is held as docs.
                _unreadable.insert(lowered(line.substr(1)));
            } else {
                _identities.insert(std::move(line));
            }
        }
        return true;
    }

    /// Could not tell, logged, when the folder cannot be looked at, or could not be when the restore began.
    Answer<> has(const Share& local) const {
        // The name is asked first. A folder that was unreadable at the beginning may be readable
        // now, and its identity, missing from the notes, would make it pass for one that a restore
        // made.
        if (_unreadable.contains(lowered(local.name))) {
            LOG_ERROR("share[%s] could not be looked at before the restore", local.name);
            return Answer<>::unknown();
        }
        const auto identity = identityOf(local);
        if (!identity) {
            return Answer<>::unknown();
        }
        // With 41:257 noted, the folder stays known after a rename, while one made later under the
        // same name, say 41:900, is absent.
        return Answer<>::of(identity->empty() || _identities.contains(*identity));
    }

private:
    // No identity begins with it.
    static constexpr char kUnreadable = '?';

    // Names of folders are told apart without regard to case.
    static std::string lowered(std::string name) {
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        return name;
    }

    // An empty note, for a folder that is gone or has no files, changes nothing, as has() takes an
    // empty identity for known without looking it up.
    static std::string noteOf(const char* name) {
        const auto local = lookUpShare(name);
        if (local && !*local) {
            return "";  // Gone meanwhile.
        }
        const auto identity = local ? identityOf(**local) : std::nullopt;
        return identity ? *identity : kUnreadable + std::string(name);
    }

    std::set<std::string> _identities;
    std::set<std::string> _unreadable;
};

// ---- The verdict

void allow(SharedFolder& folder, const char* action) {
    folder.action = action;
    folder.ok = true;
}

void refuse(SharedFolder& folder, const char* errorKey) {
    folder.action = errorKey;
    folder.ok = false;
}

// The error key for a folder that this system cannot have at all, else NULL.
const char* obstacleOfSystem(const DBShare& share, bool hasVolume) {
    const auto supports = [](const char* key) { return BRIKCFileCheckKeyValue(kDefaultSettings, key, "yes", 0) != 0; };
    // The first obstacle wins: a folder with both encryption and an ACL, on a system that offers
    // neither, is reported with err_not_support_enc alone.
    if (share.isEncryption() && !supports("support_share_encryption")) {
        return "err_not_support_enc";
    }
    if (share.isACL() && !supports("support_qorvacl")) {
        return "err_not_support_acl";
    }
    return hasVolume ? nullptr : "err_not_valid_fs";
}

// A Vora folder is judged by its own mount, which must be reachable and not read-only, and another
// folder by the volume that its path lies on.
bool isInWritablePlace(const Share& current, bool isVora) {
    if (isVora) {
        struct statvfs mount {};
        return BRIKShareIsAccessible(current.name) && statvfs(current.path, &mount) == 0 && !(mount.f_flag & ST_RDONLY);
    }
    QORVVOLInfo volume{};
    if (QORVMountVolInfoGet(current.path, &volume) < 0) {
        LOG_ERROR("QORVMountVolInfoGet() failed, path[%s]. [0x%04X %s:%d]", current.path, PLATFORM_ERROR);
        return false;
    }
    // The range relies on the order of FsType: each type from Ext3 to Btrfs passes, so one put
    // between them later is accepted without a change here.
    return volume.fsType >= FsType::Ext3 && volume.fsType <= FsType::Btrfs && volume.isUsable && volume.isWritable;
}

// Nothing is in the way, so the folder is allowed and only its warning varies. The warnings answer
// to createFolder(), which makes a folder without the Vora flag, and without encryption when
// nothing may be renamed. The first one that applies is given.
void judgeNewFolder(SharedFolder& folder, bool neverRename) {
    allow(folder, "no");
    if (neverRename && folder.share.isEncryption()) {
        folder.warning = "warn_enc_current_not_exist";
    } else if (neverRename && folder.share.isZ9Share()) {
        folder.warning = "warn_z9_current_not_exist";
    } else if (folder.share.isVora()) {
        folder.warning = "warn_vora_current_not_exist";
    }
}

// Judges a restore that writes into the local folder and must take it as it is. An encrypted
// folder that is not mounted is refused, and so is a Windows-style folder going onto one that is
// not; the other differences looked at here only warn.
void judgeInPlace(const Share& current, SharedFolder& folder) {
    const DBShare& share = folder.share;
    // The names bound below follow the order of the flags asked for here, so the two lists must
    // change together.
    const auto flags = readFlags(&current, {&kEncryptionFlag, &kWinShareFlag, &kEncryptedFlag, &kZ9Flag});
    if (!flags) {
        folder.ok = false;
        return;
    }
    const auto [isEncryption, isWinShare, isEncrypted, isZ9] = *flags;
    if (isEncryption && isEncrypted) {
        return refuse(folder, "err_share_unmounted");
    }
    if (share.isWinShare() && !isWinShare) {
        return refuse(folder, "err_share_acl_to_not_acl");
    }
    allow(folder, "overwrite");
    if (!share.isWinShare() && isWinShare) {
        folder.warning = "warn_not_acl_to_acl";
    }
    if (share.isEncryption() && !isEncryption) {
        // Keys are joined with a comma, so a folder may carry
        // warn_not_acl_to_acl,warn_enc_current_not_enc.
        folder.warning.append(folder.warning.empty() ? "" : ",").append("warn_enc_current_not_enc");
    }
    if (share.isZ9Share() != isZ9) {
        folder.warning = share.isZ9Share() ? "warn_z9_to_not_z9" : "warn_not_z9_to_z9";
    }
}

// Judges a restore that may move the local folder aside. One of another kind is to be renamed and
// one of the same kind written over. A Vora folder cannot be renamed, so it passes only when both
// its kind and its exact name agree.
void judgeWithRenames(const Share& current, bool isVora, SharedFolder& folder) {
    const DBShare& share = folder.share;
    // A folder that the backup lacks counts as another kind, so the verdict on the local one is a
    // rename, or a refusal if it is a Vora folder.
    const Answer<> isOther =
        folder.inBackup ? isOfAnotherKind(&current, share.isEncryption(), share.isWinShare()) : Answer<>::found();
    if (isOther.isUnknown()) {
        folder.ok = false;
        return;
    }
    const bool isInTheWay = isOther.isFound();
    if (isVora && isInTheWay) {
        refuse(folder, "err_vora_rename_different");
    } else if (isVora && share.getName() != current.name) {
        // Docs written onto a Vora folder docs would need a rename to change the letter case.
        refuse(folder, "err_vora_rename_same");
    } else {
        allow(folder, isInTheWay ? "rename" : "overwrite");
    }
}

// Puts the verdict in folder and changes nothing else. Refusals run from general to particular:
// what the system lacks, then whether the local folder can be written, then whether the kinds fit.
// The first refusal ends the judging, so one reason is shown even where several hold.
void ShareCheckOne(const Share* current, SharedFolder& folder, bool neverRename, bool hasVolume) {
    const Answer<> isVoraHere = isVoraFolder(current);
    if (isVoraHere.isUnknown()) {
        folder.ok = false;
        return;
    }
    const bool isVora = isVoraHere.isFound();
    if (const char* errorKey = obstacleOfSystem(folder.share, hasVolume)) {
        return refuse(folder, errorKey);
    }
    if (!current) {
        return judgeNewFolder(folder, neverRename);
    }
    const Answer<> isReadOnly = kReadOnlyFlag.read(current);
    if (isReadOnly.isUnknown()) {
        folder.ok = false;
        return;
    }
    if (isReadOnly.isFound()) {
        return refuse(folder, "err_share_not_writable");
    }
    if (!isInWritablePlace(*current, isVora)) {
        return refuse(folder, "err_not_valid_fs");
    }
    if (neverRename) {
        judgeInPlace(*current, folder);
    } else {
        judgeWithRenames(*current, isVora, folder);
    }
    // This asks for the action that the judges have set, so it must follow them, and its warning
    // replaces theirs.
    if (folder.action == "overwrite" && folder.share.isVora() && !isVora) {
        folder.warning = "warn_vora_current_not_vora";
    }
}

// ---- Writing one folder

// One call of the import.
struct Restore {
    _tag_qorv_confbkp* h;
    bool neverRename;
    // Borrowed, so the OwnFolders of QORVConfbkpShareImport() has to live at least as long as
    // this.
    const OwnFolders& own;
    VolumeList volumes;
    int remaining = 0;  // How many more folders may be made.
    ShareNames names;
    Outcome outcome;
};

// On the volume of the old path, else on the first volume by number, else on any.
std::optional<std::string> NewSharePathGet(const char* oldPath, const char* name, const VolumeList& volumes) {
    const auto oldVolume = volumeOfPath(oldPath);
    if (!oldVolume) {
        return std::nullopt;
    }
    if (oldVolume->empty()) {
        LOG_TRACE("failed to get share [%s] original path. syntax error. [%s].", name, oldPath);
    }
    QORVVolumeKey sameVolume{};
    assignText(sameVolume.path.mountPath, *oldVolume);
    const QORVVolumeKey firstVolume{.id = 1};
    const QORVVOLInfo* volume = nullptr;
    // Only a result of 1 counts as found, so an error also falls to the next choice. A folder from
    // volume 3 lands on volume 1 when there is no volume 3 here, and on the head of the list when
    // there is no volume 1 either. That last step reads the list without a test, so the list must
    // not be empty, and the import ends early when it is.
    if (QORVMountVolInfoSearch(volumes.get(), &sameVolume, &volume) != 1 &&
        QORVMountVolInfoSearch(volumes.get(), &firstVolume, &volume) != 1) {
        volume = &volumes->info;
    }
    char shareBin[PATH_MAX - 1] = "";
    if (QORVShareBinPathGet(volume->mountPath, shareBin, sizeof shareBin) < 0) {
        LOG_ERROR("failed to get sharebin path of [%s].", volume->mountPath);
        return std::nullopt;
    }
    return std::string(shareBin) + '/' + name;
}

// Name and path are taken by value because the model points into them during the call. The
// platform makes the rest of the record.
ShareRef defaultRecord(std::string name, std::string path) {
    const Share model{.name = name.data(), .path = path.data()};
    ShareRef record;
    const int result = QORVShareDefaultGet(&model, outPtr(record));
    return result < 0 ? nullptr : std::move(record);
}

// Stops at the first flag that cannot be written, which leaves the record half changed, so a
// caller must give the record up on false.
bool ShareEncFlagsSet(Share* record, bool encryption, bool encrypted, bool autoDecrypt) {
    return kEncryptionFlag.write(record, encryption) && kEncryptedFlag.write(record, encrypted) &&
           kAutoDecryptFlag.write(record, autoDecrypt);
}

// Copy-on-write is switched off when its bit is missing, while compression is switched on when its
// bit is there. Settings of 0 thus turn copy-on-write off and leave compression alone. On a file
// system other than Btrfs there is nothing to do, and that is a success.
bool setBtrfsAttributes(const Share& record, long long settings) {
    const auto path = dataPathOf(record);
    if (!path) {
        return false;
    }
    const int type = QORVGetFSType(path->c_str(), 0);
    if (type == -1) {
        LOG_ERROR("Fail get filesystem type of the share :[%s].", record.name);
        return false;
    }
    if (static_cast<FsType>(type) != FsType::Btrfs) {
        return true;
    }
    if (!(settings & kShareCopyOnWrite) && QORVFSSetNodatacow(path->c_str()) < 0) {
        LOG_ERROR("Failed to QORVFSSetNodatacow[%s]", path->c_str());
        return false;
    }
    if (settings & kShareCompression && QORVFSSetCompression(path->c_str()) < 0) {
        LOG_ERROR("Failed to QORVFSSetCompression[%s].", path->c_str());
        return false;
    }
    return true;
}

bool ConfShareCreate(Restore& restore, const Share& record, long long btrfsSettings) {
    if (restore.remaining < 1) {
        LOG_ERROR("encounter share max problem, no adding anymore, mark log");
        raiseEvent({EventLevel::Error, kEventTooManyFolders, record.name});
        return false;
    }
    if (QORVShareCreate(&record, 0) < 0) {
        LOG_PLATFORM_ERROR("QORVShareCreate() failed, share=[%s]", record.name);
        return false;
    }
    // The count falls as soon as the folder is there and before its attributes are set, because a
    // folder whose attributes fail still takes up a place.
    --restore.remaining;
    return setBtrfsAttributes(record, btrfsSettings);
}

bool setDefaultAcl(const Share& folder, bool hasAclMode) {
    if (hasAclMode && QORVShareDefaultAclSet(&folder) < 0) {
        LOG_PLATFORM_ERROR("QORVShareDefaultAclSet() failed, share=[%s]", folder.name);
        return false;
    }
    return true;
}

// Makes a folder with the platform's defaults for a name that the backup lacks. The path and the
// mark of encryption go into the record before the folder is made from it, and the default ACL
// goes on last because it needs the folder to be there.
bool ConfShareDefaultCreate(Restore& restore, const char* name, bool isEncryption) {
    LOG_ERROR("share[%s] does not exist in the selected system configuration, restore a default one", name);
    const auto path = NewSharePathGet("", name, restore.volumes);
    if (!path) {
        LOG_ERROR("NewSharePathGet() failed, szNewName=[%s]", name);
        return false;
    }
    const ShareRef record = defaultRecord(name, *path);
    if (!record) {
        LOG_PLATFORM_ERROR("QORVShareDefaultGet() failed, szNewName=[%s]", name);
        return false;
    }
    if (BRIKShareIsEncryptionSet(record.get(), isEncryption) < 0) {
        LOG_PLATFORM_ERROR("BRIKShareIsEncryptionSet() failed, szNewName=[%s]", name);
        return false;
    }
    const Answer<> hasAclMode = kAclModeFlag.read(record.get());
    // An ACL mode that cannot be read stops the chain before the folder is made, so nothing is
    // left behind.
    return hasAclMode.isKnown() && ConfShareCreate(restore, *record, 0) && setDefaultAcl(*record, hasAclMode.isFound());
}

// Such a folder, made by a restore that died, may lack what its making gives after the folder is there.
bool finishDefaultFolder(const Share& folder) {
    const Answer<> hasAclMode = kAclModeFlag.read(&folder);
    // The 0 is what ConfShareDefaultCreate() passes too, so a finished folder ends with the same
    // attributes as a new one.
    return hasAclMode.isKnown() && setBtrfsAttributes(folder, 0) && setDefaultAcl(folder, hasAclMode.isFound());
}

// Starts from the platform's default record and puts the backup's values over it, so a field that
// is not copied here holds its default. The path stays empty until createFolder() or
// updateFolder() fills it, which must happen before the record is handed to the platform.
ShareRef recordFrom(const BackupShare& rec) {
    ShareRef record = defaultRecord(rec.name, "");
    if (!record) {
        LOG_ERROR("QORVShareDefaultGet() failed");
        return nullptr;
    }
    for (const Privilege& privilege : kPrivileges) {
        // Each privilege names a list of the local record and its counterpart in the backup
        // through pointers to members, so both sides are read from one table.
        assignText(*record.*privilege.list, rec.*privilege.backupList);
    }
    assignText(record->description, rec.description);
    record->browseable = rec.notHideShare;
    record->ftpPrivilege = rec.FTPPrivilege;
    record->fType = rec.fType;
    record->encKeyLen = rec.EncKeyLen;
    record->status = rec.ShareStatus;
    return record;
}

// The system's own accounts keep the rights that they have here: a backup neither gives them one nor takes one away.
bool keepSystemRights(_tag_qorv_confbkp& h, const Share& current, Share* record) {
    for (const Privilege& privilege : kPrivileges) {
        if (privilege.list == &Share::denyList) {
            continue;
        }
        std::vector<std::string> entries;
        std::ranges::copy_if(split(orEmpty(record->*privilege.list), ','), std::back_inserter(entries),
                             [](const std::string& entry) { return !entry.empty(); });
        for (const std::string& entry : split(orEmpty(current.*privilege.list), ',')) {
            const bool isGroup = entry.starts_with(kGroupMark);
            const AccountKind& kind = isGroup ? kGroups : kUsers;
            // isGroup counts as 1 in substr(), which drops the mark from a group's entry and
            // leaves a user's whole. An empty entry is absent without a lookup.
            const FoundAccount account =
                entry.empty() ? FoundAccount::absent() : accountsHere(h).byName(kind, entry.substr(isGroup));
            // A failed lookup ends the update, since passing over the entry could take a system
            // account's right away. An account that merely does not exist is passed over.
            if (account.isUnknown()) {
                LOG_ERROR("Failed to look up [%s] of the folder [%s]", entry.c_str(), current.name);
                return false;
            }
            if (account.isFound() && kind.isSystem(account->id) && std::ranges::find(entries, entry) == entries.end()) {
                entries.push_back(entry);
            }
        }
        assignText(record->*privilege.list, join(entries, ","));
    }
    return true;
}

// Writes the backup's record over the local folder but keeps what belongs to that folder: its Vora
// and snapshot flags, its path and the rights of system accounts. The record is complete before
// the single QORVShareUpdate(), so a failure ahead of that call leaves the stored folder as it
// was.
bool updateFolder(const Restore& restore, const Share& current, Share* record) {
    const auto keeps = [&](const ShareFlag& flag) {
        const Answer<> on = flag.read(&current);
        return on.isKnown() && flag.write(record, on.isFound());
    };
    const Answer<> isVora = readVoraFlag(current);
    if (isVora.isUnknown() || !kVoraFlag.write(record, isVora.isFound()) || !keeps(kSnapshotFlag)) {
        return false;
    }
    assignText(record->path, current.path);
    if (!keepSystemRights(*restore.h, current, record)) {
        return false;
    }
    // Without renames the local folder may be encrypted where the backup's is not, or the other
    // way round, and its files stay as they are. The flags and the key length must then describe
    // those files and not the backup's.
    if (restore.neverRename) {
        if (!keeps(kEncryptionFlag) || !keeps(kEncryptedFlag) || !keeps(kAutoDecryptFlag)) {
            return false;
        }
        record->encKeyLen = current.encKeyLen;
    }
    if (QORVShareUpdate(record) < 0) {
        LOG_PLATFORM_ERROR("QORVShareUpdate() failed, share=[%s]", record->name);
        return false;
    }
    return true;
}

// A new folder starts without the Vora and snapshot flags, and without encryption when nothing may
// be renamed, as no key is recovered then. The flags and the path are set before
// ConfShareCreate(), which makes the folder from the record.
bool createFolder(Restore& restore, const BackupShare& rec, Share* record) {
    const auto path = NewSharePathGet(rec.path, rec.name, restore.volumes);
    if (!path) {
        LOG_ERROR("NewSharePathGet() failed, oldPath=[%s], oldName=[%s]", rec.path, rec.name);
        return false;
    }
    assignText(record->path, *path);
    return kVoraFlag.write(record, false) && (!restore.neverRename || ShareEncFlagsSet(record, false, false, false)) &&
           kSnapshotFlag.write(record, false) && ConfShareCreate(restore, *record, rec.adv_setting);
}

bool setSnapshotBrowsing(const Share& record, bool on) {
    // A feature that the system lacks leaves nothing to do and succeeds, while one that could not
    // be asked about fails; isAbsent() gives the right result for both.
    if (const Answer<> isOffered = isSupported("support_share_snapshot"); !isOffered.isFound()) {
        return isOffered.isAbsent();
    }
    if ((on ? QORVShareSnapBind : QORVShareSnapUnbind)(&record) >= 0) {
        return true;
    }
    const char* verb = on ? "bind" : "unbind";
    // A folder that cannot have snapshots is skipped and counts as done, while another error fails
    // the folder.
    if (BRIKCErrGet() != kErrNotSupported) {
        LOG_PLATFORM_ERROR("%s snapshot failed, share=[%s]", verb, record.name);
        return false;
    }
    LOG_ERROR("share[%s] does not support snapshot, skip %s its snapshot", record.name, verb);
    return true;
}

// A quota goes only on a Btrfs folder that is no Vora folder; elsewhere it is skipped and counts
// as done, so the folder does not fail for it. A negative quota does fail the folder, by the same
// way out as a flag that cannot be read.
bool setFolderQuota(const Share& record, long long quota) {
    if (const Answer<> isOffered = isSupported("support_share_quota"); !isOffered.isFound()) {
        return isOffered.isAbsent();
    }
    const Answer<> isVora = checkArgument(quota >= 0, "0 <= quota") ? readVoraFlag(record) : Answer<>::unknown();
    if (isVora.isUnknown()) {
        return false;
    }
    if (isVora.isFound()) {
        LOG_ERROR("share[%s] is VoraShare, skip restore its quota", record.name);
        return true;
    }
    QORVVOLInfo volume{};
    if (QORVMountVolInfoGet(record.path, &volume) < 0) {
        LOG_PLATFORM_ERROR("QORVMountVolInfoGet() failed, path=[%s]", record.path);
        return false;
    }
    if (volume.fsType != FsType::Btrfs) {
        LOG_ERROR("share[%s] is not BTRFS, skip restore its quota", record.name);
        return true;
    }
    // The volume's size is first brought to the unit of the quota, as the two are compared. A
    // value comes back only when the quota has to come down, and then takes its place.
    const float size = sizeInQuotaUnit(volume);
    if (const auto lowered = loweredQuota(quota, size)) {
        LOG_ERROR("quota[%lld] equals or exceeds share[%s]'s total size[%.0f], set quota as[%.0f]", quota, record.name,
                  size, size - 1);
        quota = *lowered;
    }
    if (QORVQuotaShareQuotaSet(&record, quota) < 0) {
        LOG_PLATFORM_ERROR("QORVQuotaShareQuotaSet() failed, share=[%s]", record.name);
        return false;
    }
    return true;
}

bool setEmptyAcl(const char* path) {
    const Owned<QORVACL, QORVACLFree> acl(QORVACLAlloc(0));
    if (!acl) {
        LOG_PLATFORM_ERROR("QORVACLAlloc() failed");
        return false;
    }
    if (QORVACLSet(path, kByPath, acl.get()) < 0) {
        LOG_PLATFORM_ERROR("QORVACLSet() failed");
        return false;
    }
    return true;
}

// acl_archive goes on first, then the ACL itself, less the entries of the system's own accounts.
// The buffer relies on isSound(), which has refused a negative acl_size and one larger than the
// text can hold.
bool share_acl_set(_tag_qorv_confbkp& h, const char* path, const BackupShare& rec) {
    if (QORVACLArchiveSet(path, kByPath, rec.acl_archive) < 0) {
        LOG_PLATFORM_ERROR("QORVACLArchiveSet() failed!, path=[%s]", path);
        return false;
    }
    if (rec.acl_size == 0) {
        return setEmptyAcl(path);
    }
    std::vector<char> bytes(rec.acl_size);
    // size goes in as the room in the buffer and comes out as the number of decoded bytes, and
    // just that many are filtered and written.
    size_t size = bytes.size();
    if (!BRIKCBase64Decode(rec.acl, std::strlen(rec.acl), bytes.data(), &size)) {
        LOG_PLATFORM_ERROR("BRIKCBase64Decode() failed!");
        return false;
    }
    const auto acl = aclFromBackup(h, rec.name, {bytes.data(), size});
    if (!acl) {
        return false;
    }
    if (QORVACLRawSetToEA(path, kByPath, acl->data(), static_cast<int>(acl->size())) < 0) {
        LOG_PLATFORM_ERROR("QORVACLRawSetToEA() failed!, path=[%s]", path);
        return false;
    }
    return true;
}

// With an acl_archive of 0 no ACL is written, and the step succeeds as long as the folder's path
// can be told.
bool setAcl(_tag_qorv_confbkp& h, const Share& record, const BackupShare& rec) {
    const auto path = dataPathOf(record);
    if (path && rec.acl_archive != 0 && !share_acl_set(h, path->c_str(), rec)) {
        LOG_ERROR("share_acl_set() failed,name=[%s],archive=[%d],aclSize=[%d]", rec.name, rec.acl_archive,
                  rec.acl_size);
        return false;
    }
    return path.has_value();
}

bool setNfsRules(const Share& record, NFS_RULE_EXTEND* rules) {
    if (rules) {
        // The backup's folder may have lain elsewhere, so its rules get the path that the folder
        // has here. This writes into the backup record that the caller holds.
        assignText(rules->path, record.path);
    }
    if (QORVNFSRuleExtSetAll(record.path, rules) < 0) {
        LOG_ERROR("Failed to QORVNFSRuleSetAll(%s)", record.path);
        return false;
    }
    return true;
}

// Without its key, an encrypted folder can never be opened, so it does not count as restored.
bool recoverKey(const Restore& restore, Share* record, bool autoDecrypt) {
    if (QORVBackupEncryptKeyRcvr(ConfBkpDirPathGet(restore.h), autoDecrypt, record) < 0) {
        return false;
    }
    if (autoDecrypt && QORVShareEncKeyFileUnlink(record) < 0) {
        LOG_PLATFORM_ERROR("QORVShareEncKeyFileUnlink() failed, share=[%s]", record->name);
        return false;
    }
    return true;
}

// A folder that a restore which died made under the name is written as it would have been made.
bool writeFolder(Restore& restore, const Share* current, bool isMadeByRestore, const BackupShare& rec, Share* record) {
    if (!current) {
        return createFolder(restore, rec, record);
    }
    // A folder of the appliance's own keeps its Btrfs attributes. One that a dead run made gets
    // the backup's, as createFolder() would have given it.
    return updateFolder(restore, *current, record) &&
           (!isMadeByRestore || setBtrfsAttributes(*record, rec.adv_setting));
}

// Turns one backup record into a folder, made or updated. The remote mount test, the building of
// the record and the reading of flags come first and change nothing on the system. From
// writeFolder() on the folder itself changes, and a failure there leaves it partly written and
// reported as failed.
bool ConfShareCreateUpdate(Restore& restore, const Share* current, bool isMadeByRestore, const BackupShare& rec) {
    if (current && rec.nfsRules && QORVFSHasMountPointType(BRIKSharePathGet(current), kRemoteMount) == 1) {
        LOG_ERROR("There are remote mount of on share %s so failed to restore", current->name);
        raiseEvent({EventLevel::Error, kEventRemoteMount, current->name});
        return false;
    }
    const ShareRef record = recordFrom(rec);
    if (!record) {
        return false;
    }
    const bool isEncryption = record->status & kShareEncryption;
    // A key is recovered only when renames are allowed. Otherwise a local folder keeps its own
    // encryption and a new one is made without.
    const bool needsKey = isEncryption && !restore.neverRename;
    // Snapshots and NFS rules that were chosen for one state of encryption are not put on a folder in another.
    const Answer<> isLocalEncryption = kEncryptionFlag.isSet(current);
    if (isLocalEncryption.isUnknown()) {
        return false;
    }
    const bool keepsExposure = restore.neverRename && (isEncryption || isLocalEncryption.isFound());

    // Read before ShareEncFlagsSet() puts false in the record, because recoverKey() needs the
    // backup's choice at the end.
    const Answer<> autoDecrypt = needsKey ? kAutoDecryptFlag.read(record.get()) : Answer<>::absent();
    if (autoDecrypt.isUnknown() || (needsKey && !ShareEncFlagsSet(record.get(), true, true, false))) {
        return false;
    }
    // Read ahead too, since writeFolder() replaces the flag in the record with that of the local
    // folder, or with false for a new one.
    const Answer<> showsSnapshots = kSnapshotFlag.read(record.get());
    // The order matters, and the chain ends at the first failure. The folder must exist, and the
    // record must have its path, before quota, ACL and rules can go on. The key comes last, when
    // the rest is in place.
    return showsSnapshots.isKnown() && kForbiddenFlag.write(record.get(), false) &&
           writeFolder(restore, current, isMadeByRestore, rec, record.get()) &&
           (keepsExposure || setSnapshotBrowsing(*record, showsSnapshots.isFound())) &&
           setFolderQuota(*record, rec.quota) && setAcl(*restore.h, *record, rec) &&
           (keepsExposure || setNfsRules(*record, rec.nfsRules)) &&
           (!needsKey || recoverKey(restore, record.get(), autoDecrypt.isFound()));
}

// ---- Restoring one folder

bool renameFolder(const char* name, const char* newName) {
    if (QORVShareRename(name, newName) < 0) {
        LOG_ERROR("fail to rename share [%s=>%s] : [0x%04X %s:%d]", name, newName, PLATFORM_ERROR);
        return false;
    }
    return true;
}

// Frees the name for the folder that is to be restored. Encryption without the encrypted flag
// means that the folder is mounted, and it has to be unmounted before it is renamed.
bool renameOutOfTheWay(const ShareNames& names, const Share& current) {
    const auto flags = readFlags(&current, {&kEncryptionFlag, &kEncryptedFlag});
    if (!flags) {
        return false;
    }
    const auto [isEncryption, isEncrypted] = *flags;
    if (isEncryption && !isEncrypted && QORVShareEncShareUnmount(current.name) != 0) {
        LOG_ERROR("QORVShareEncShareUnmount() failed, %s", current.name);
        return false;
    }
    const CString newName = names.newNameFor(current);
    if (!newName) {
        LOG_ERROR("Fail to get a new name for share [%s]", current.name);
        return false;
    }
    return renameFolder(current.name, newName.get());
}

// What must hold before a local folder is touched; rec is NULL for a folder that the backup lacks.
bool isSound(const Restore& restore, const std::string& name, const BackupShare* rec) {
    // One less than the size of the field, which leaves room for the closing zero.
    constexpr size_t kLongestName = kShareNameSize - 1;
    if (!fitsLimit(name, kLongestName, "name of a share") ||
        (rec && !fitsLimit(orEmpty(rec->name), kLongestName, "name of a share"))) {
        return false;
    }
    if (!isPathComponent(name)) {
        LOG_ERROR("share[%s] has a name that no folder can have", name.c_str());
        return false;
    }
    // Base64 turns 4 characters into 3 bytes. A text of 8 characters gives 6 bytes at most, so an
    // acl_size of 6 passes and 7 is refused. share_acl_set() takes its buffer's size from this
    // number, so it must be checked before.
    if (rec && (rec->acl_size < 0 || std::cmp_greater(rec->acl_size, std::strlen(orEmpty(rec->acl)) * 3 / 4))) {
        LOG_ERROR("share[%s] has an ACL that cannot be of size [%d]", name.c_str(), rec->acl_size);
        return false;
    }
    const std::string description = "description of share [" + name + ']';
    if (rec && !fitsLimit(orEmpty(rec->description), kShareDescriptionSize - 1, description.c_str())) {
        return false;
    }
    // The key is in place before the folder counts, so a backup without one changes nothing of the folder.
    return !rec || !(rec->ShareStatus & kShareEncryption) || restore.neverRename ||
           backupKeyOf(ConfBkpDirPathGet(restore.h), rec->name).has_value();
}

// Puts the question of the check once more, just before the folder is written, so a folder that
// has changed since the check is judged as it is now. The kind is taken from the backup's record,
// as the check does, with the Z9 flag added.
bool passesVerdict(const DBShare& wanted, const Share* current, const BackupShare* rec, bool neverRename) {
    SharedFolder folder{.share = wanted, .inBackup = rec != nullptr};
    if (rec) {
        takeKind(*rec, folder.share);
        folder.share.setZ9Share(rec->ShareStatus & kShareZ9);
    }
    // The import has ended already if no volume was left, so hasVolume can be given as true.
    ShareCheckOne(current, folder, neverRename, true);
    if (folder.ok) {
        return true;
    }
    const std::string name = wanted.getName();
    LOG_ERROR("share[%s] is not valid for restore[%s][%s]", name.c_str(), folder.action.c_str(),
              folder.warning.c_str());
    // The prefix covers both err_vora_rename_different and err_vora_rename_same.
    if (current && folder.action.starts_with("err_vora_rename")) {
        raiseEvent({EventLevel::Error, kEventVoraRename, name, current->name, current->name});
    }
    if (isVoraFolder(current).isFound() && !BRIKShareIsAccessible(name.c_str())) {
        raiseEvent({EventLevel::Error, kEventVoraInaccessible, name});
    }
    return false;
}

// The three names differ in letter case at most. The folder is written under the backup's and ends with the one that
// was asked for, unless it is a local folder that cannot be renamed. Gives the final name.
std::optional<std::string> restoreFromRecord(Restore& restore, const std::string& name, ShareRef current,
                                             bool isMadeByRestore, BackupShare& rec) {
    const Answer<> isVora = isVoraFolder(current.get());
    const Answer<> isEncryption = isVora.isKnown() ? kEncryptionFlag.isSet(current.get()) : Answer<>::unknown();
    if (isEncryption.isUnknown()) {
        return std::nullopt;
    }
    // Without renames, a Vora or encrypted local folder stays PHOTOS. rec.name is changed to
    // match, so that the record is written to that folder and not under a second name.
    const bool keepsName = restore.neverRename && (isVora.isFound() || isEncryption.isFound());
    if (keepsName) {
        assignText(rec.name, current->name);
    } else if (current && std::strcmp(current->name, rec.name) != 0) {
        if (!renameFolder(current->name, rec.name)) {
            return std::nullopt;
        }
        // The record read before the rename still has the old name, and updateFolder() takes the
        // path from it, so the folder is read again.
        current = findShare(rec.name);
        if (!current) {
            LOG_PLATFORM_ERROR("fail to get original share data [%s]", rec.name);
            return std::nullopt;
        }
    }
    if (!ConfShareCreateUpdate(restore, current.get(), isMadeByRestore, rec)) {
        LOG_ERROR("ConfShareCreateUpdate() failed, szName=[%s]", rec.name);
        return std::nullopt;
    }
    if (keepsName || name == rec.name) {
        return rec.name;
    }
    return renameFolder(rec.name, name.c_str()) ? std::optional(name) : std::nullopt;
}

// Gives the name that the folder ends with.
std::optional<std::string> QORVConfbkpShareImportOne(Restore& restore, const DBShare& wanted) {
    const std::string name = wanted.getName();
    BackupShare stored;
    const Answer<> presence = conf_share_get(restore.names, restore.h, wanted, stored);
    BackupShare* rec = presence.isFound() ? &stored : nullptr;
    if (presence.isUnknown() || !isSound(restore, name, rec)) {
        return std::nullopt;
    }
    auto found = lookUpShare(name.c_str());
    if (!found || !passesVerdict(wanted, found->get(), rec, restore.neverRename)) {
        return std::nullopt;
    }
    ShareRef current = std::move(*found);
    // No local folder counts as found, so isMadeByRestore is true only when there is a folder and
    // the notes do not know it. The lines below rely on this when they read current.
    const Answer<> isOwn = current ? restore.own.has(*current) : Answer<>::found();
    if (isOwn.isUnknown()) {
        return std::nullopt;
    }
    const bool isMadeByRestore = isOwn.isAbsent();
    if (isMadeByRestore) {
        LOG_ERROR("share[%s] was made by a restore that did not end, and is written again", current->name);
    }
    // A folder is moved only on what is known of it.
    const Answer<> isInTheWay = current && !isMadeByRestore && !restore.neverRename
                                    ? needsRenameOutOfTheWay(current.get(), rec)
                                    : Answer<>::absent();
    if (isInTheWay.isUnknown()) {
        return std::nullopt;
    }
    // A folder from a dead run does not get here. Moving it aside would keep its half-written
    // files under another name.
    if (isInTheWay.isFound()) {
        if (!renameOutOfTheWay(restore.names, *current)) {
            raiseEvent({EventLevel::Error, kEventRenameFailed, current->name});
            LOG_ERROR("Rename exist share %s failed.", current->name);
            return std::nullopt;
        }
        // The name is free now, and the rest runs as if there had been no local folder.
        current.reset();
    }
    // The backup has nothing to write here. A folder of the appliance's own stays as it is and
    // counts as restored, while one from a dead run gets the defaults that it may lack.
    if (!rec && current) {
        return !isMadeByRestore || finishDefaultFolder(*current) ? std::optional<std::string>(current->name)
                                                                 : std::nullopt;
    }
    if (!rec) {
        if (!ConfShareDefaultCreate(restore, name.c_str(), wanted.isEncryption())) {
            LOG_ERROR("ConfShareDefaultCreate() failed, szInputName=[%s]", name.c_str());
            return std::nullopt;
        }
        return name;
    }
    // Such a folder is restored by the package that serves it.
    const Answer<> isZ9 = current && !isMadeByRestore ? kZ9Flag.read(current.get()) : Answer<>::absent();
    if (isZ9.isUnknown()) {
        return std::nullopt;
    }
    // The name is returned although nothing was written, so the folder is listed as restored and
    // does not fail the import.
    if (isZ9.isFound()) {
        raiseEvent({EventLevel::Notice, kEventZ9Skipped, current->name});
        return current->name;
    }
    return restoreFromRecord(restore, name, std::move(current), isMadeByRestore, *rec);
}

// ---- The list

struct Request {
    std::string entry;              // As events name the folder.
    std::optional<DBShare> wanted;  // Nothing for a folder that has failed already.
};

// These folders were asked for by name, so each is requested without the test of isLeftAlone()
// that requestsForAll() makes.
std::vector<Request> requestsOf(const BRIKSZLIST* entries) {
    std::vector<Request> requests;
    for (const char* entry : itemsOf(entries)) {
        DBShare wanted;
        wanted.setAtEncName(entry);
        requests.push_back({entry, wanted});
    }
    return requests;
}

// Could not tell when the folder cannot be read.
Answer<> isLeftAlone(_tag_qorv_confbkp* h, const Share& local) {
    if (!ConfBkpIsOverwrite(h)) {
        return Answer<>::found();
    }
    const Answer<> isReadOnly = kReadOnlyFlag.read(&local);
    // Absent and unknown go back as they are: the first has the folder restored, the second makes
    // it a failed request.
    if (!isReadOnly.isFound()) {
        return isReadOnly;
    }
    raiseEvent({EventLevel::Warning, kEventReadOnlySkipped, local.name});
    LOG_ERROR("share[%s] was skipped because it's readonly.", local.name);
    return Answer<>::found();
}

// An encrypted folder docs gets the entry @docs@. When its record cannot be read, the request has
// no wanted folder, and QORVConfbkpShareImportList() counts it as failed instead of losing it.
Request requestFor(_tag_qorv_confbkp* h, const std::string& backupName) {
    BackupShare rec;
    if (QORVConfbkpShareQuery(h, backupName.c_str(), &rec) < 0) {
        LOG_ERROR("QORVConfbkpShareQuery() failed");
        return {backupName};
    }
    DBShare wanted(backupName);
    wanted.setEncryption(rec.ShareStatus & kShareEncryption);
    return {wanted.isEncryption() ? '@' + backupName + '@' : backupName, wanted};
}

// A folder that a restore which died made is no local folder to leave alone.
std::optional<std::vector<Request>> requestsForAll(_tag_qorv_confbkp* h, const OwnFolders& own) {
    StringList names;
    if (QORVConfbkpShareEnum(h, names.out()) < 0) {
        LOG_ERROR("Failed to QORVConfbkpShareEnum!");
        return std::nullopt;
    }
    std::vector<Request> requests;
    for (const char* name : names) {
        const auto local = lookUpShare(name);
        const Answer<> isOwn = local && *local ? own.has(**local) : Answer<>::absent();
        // A missing local folder and one from a dead run both come out absent and are restored.
        // Only a folder of the appliance's own is put to isLeftAlone(), and an unknown owner
        // passes through to become a failed request.
        const Answer<> leftAlone = isOwn.isFound() ? isLeftAlone(h, **local) : isOwn;
        if (!local || leftAlone.isUnknown()) {
            requests.push_back({name});
        } else if (leftAlone.isAbsent()) {
            requests.push_back(requestFor(h, name));
        }
    }
    return requests;
}

// Gathers what the folders share and ends the whole import when part of it is missing; after that,
// a failure counts for its own folder alone. False means that at least one folder failed or that
// none was tried.
bool QORVConfbkpShareImportList(_tag_qorv_confbkp* h, const OwnFolders& own, const std::vector<Request>& requests,
                                bool neverRename, std::list<std::string>& restored) {
    auto volumes = SupportedVolumeListGet();
    if (!volumes) {
        return false;
    }
    Restore restore{h, neverRename, own, std::move(*volumes), 0, ShareNames()};
    if (!restore.volumes) {
        LOG_ERROR("no supported volume!");
        raiseEvent({EventLevel::Error, kEventNoVolume, "All shares"});
        return false;
    }
    restore.remaining = share_limit_get();
    if (restore.remaining < 0) {
        LOG_ERROR("ShareGetLimit return -1.");
        return false;
    }
    if (!restore.names.loadBackup(h) || !restore.names.loadLocal()) {
        return false;
    }
    for (const auto& [entry, wanted] : requests) {
        if (const auto name = wanted ? QORVConfbkpShareImportOne(restore, *wanted) : std::nullopt) {
            // The name that the folder ended with, which may differ from the entry in letter case.
            restored.push_back(*name);
        } else {
            // A name too long for any folder is shown as far as a folder's name goes.
            const std::string shown = entry.substr(0, kShareNameSize);
            raiseEvent({EventLevel::Error, kEventFolderFailed, shown});
            LOG_ERROR("QORVConfbkpShareImportOne() share[%s] failed", shown.c_str());
            // The loop goes on, and outcome keeps the failure for the result.
            restore.outcome.fail();
        }
    }
    return restore.outcome.succeeded();
}

}  // namespace

// The restore and the conflict list tell a kind that cannot be read apart, and move no folder on it. A caller of this
// one is told to rename, which keeps the folder's files, rather than to write over it.
bool QORVConfbkpNeedRenameCurrentShare(_tag_QORVSHARE* current, const _tag_qorv_conf_share* backup) {
    return !needsRenameOutOfTheWay(current, backup).isAbsent();
}

// Judges the folders with inBackup taken as given. The result tells only whether the facts could
// be gathered: a refused folder still gives true and has its own ok set to false. Without folders
// the volumes are not even listed.
bool QORVConfbkpShareCheck(std::list<SharedFolder>& folders, bool neverRename) try {
    const auto volumes = folders.empty() ? std::optional(VolumeList()) : SupportedVolumeListGet();
    if (!volumes) {
        return false;
    }
    const bool hasVolume = *volumes != nullptr;
    for (SharedFolder& folder : folders) {
        const auto current = lookUpShare(folder.share.getName().c_str());
        if (!current) {
            return false;
        }
        ShareCheckOne(current->get(), folder, neverRename, hasVolume);
    }
    return true;
} catch (...) {
    return failOnException(false);
}

// Adds what the backup knows, whether it has the folder and of which kind, and hands over to the
// other overload. This has to come first, because the verdict reads the kind from folder.share.
bool QORVConfbkpShareCheck(_tag_qorv_confbkp* h, std::list<SharedFolder>& folders, bool neverRename) try {
    if (!checkArgument(h, "0 != pConfbkp")) {
        return false;
    }
    ShareNames names;
    if (!folders.empty() && !names.loadBackup(h)) {
        return false;
    }
    for (SharedFolder& folder : folders) {
        BackupShare rec;
        folder.inBackup = conf_share_get(names, h, folder.share, rec).isFound();
        if (folder.inBackup) {
            takeKind(rec, folder.share);
        }
    }
    return QORVConfbkpShareCheck(folders, neverRename);
} catch (...) {
    return failOnException(false);
}

// Gives how many more folders may be made, or -1 on failure. A limit of 512 with 510 folders gives
// 2. A limit of 256 with 300 folders gives 0, because max() lifts the limit to the count, so being
// over the limit is not mistaken for a failure.
int share_limit_get() try {
    constexpr int kErrShareEnum = 0x9900;
    constexpr size_t kLimitSize = 32;
    StringList names;
    const int count = QORVShareEnum(names.out(), kSharesThatCountToLimit);
    if (count < 0) {
        // Logged first, since BRIKCErrSetEx() replaces the code that this line prints.
        LOG_ERROR("[%X] Failed to QORVShareEnum", BRIKCErrGet());
        BRIKCErrSetEx(kErrShareEnum, __FILE__, __LINE__);
        return -1;
    }
    const Answer<std::string> limit = readSetting(kDefaultSettings, "maxshares", kLimitSize);
    if (limit.isUnknown()) {
        LOG_ERROR("fail to get maxshares");
        return -1;
    }
    return std::max(leadingInt(limit.valueOr("").c_str()), count) - count;
} catch (...) {
    return failOnException(-1);
}

// Gives 0 when no request failed or there was none, else -1. After -1, restored may still hold the
// names of the folders that went well.
int QORVConfbkpShareImport(_tag_qorv_confbkp* h, BRIKSZLIST* shareList, bool allShares, bool neverRename,
                           std::list<std::string>& restored) try {
    if (!checkArgument(h, "0 != pConfbkp") ||
        !checkArgument(allShares || shareList, "blAllShare || NULL != pShareList")) {
        return -1;
    }
    OwnFolders own;
    // The notes must be taken before a folder is made, or the import would count its own new
    // folders among the appliance's.
    if (!own.load()) {
        return -1;
    }
    const auto requests = allShares ? requestsForAll(h, own) : requestsOf(shareList);
    if (!requests) {
        return -1;
    }
    if (!requests->empty() && !QORVConfbkpShareImportList(h, own, *requests, neverRename, restored)) {
        LOG_ERROR("QORVConfbkpShareImportList() failed");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

}  // namespace QORV::Backup
