// What the sources of the routine "share" have in common.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include <qorvconf-backup/service/share.h>

#include "settings/settings_record.h"
#include "util/answer.h"
#include "util/share_ref.h"
#include "util/strings.h"

namespace confbkp {

using Share = _tag_QORVSHARE;
using BackupShare = ScopedRecord<_tag_qorv_conf_share, QORVConfbkpShareDestory>;

inline constexpr char kShareTable[] = "confbkp_share_tb";
inline constexpr char kPrivilegeIdTable[] = "confbkp_share_privilege_id_tb";
inline constexpr char kNfsRuleTable[] = "confbkp_share_nfs_rule_tb";

/// The folder of key files in a backup that is being written or restored.
inline constexpr char kKeyFolder[] = ".encrypt";

/// In a privilege list, what stands before the name of a group.
inline constexpr char kGroupMark = '@';

struct Privilege {
    const char* name;
    char* Share::*list;
    char* _tag_qorv_conf_share::*backupList;
};

inline constexpr Privilege kPrivileges[] = {
    {"RO", &Share::roList, &_tag_qorv_conf_share::roList},
    {"RW", &Share::rwList, &_tag_qorv_conf_share::rwList},
    {"Deny", &Share::denyList, &_tag_qorv_conf_share::denyList},
};

/// The key of the folder of that name in the unpacked backup in dir, which is unpacked from its archive on the first
/// call and made private. Nothing, logged, when the backup holds none.
std::optional<std::string> backupKeyOf(const char* dir, const char* name, Where where = Where());

/// Leaves a cleared record.
void resetRecord(_tag_qorv_conf_share& rec);

/// Where the folder's files, and so its ACL and file-system attributes, are. A failure is logged.
std::optional<std::string> dataPathOf(const Share& share, Where where = Where());

/// Reads the folders of the current record into rec, one after the other, until isLast says so or none is left. The
/// record is rewound on every path.
bool walkStreamShares(_tag_qorv_confbkp* h, _tag_qorv_conf_share& rec, const std::function<bool()>& isLast);

/// The names of the folders on both sides, sorted. The conflict list and the restore take new names from here, so what
/// the one proposes the other gives.
class ShareNames {
public:
    bool loadBackup(_tag_qorv_confbkp* h, Where where = Where());
    bool loadLocal(Where where = Where());

    const StringList& inBackup() const { return _backup; }
    /// NULL when no name is free.
    CString newNameFor(const Share& local) const;

private:
    StringList _backup;
    StringList _local;
};

/// A flag of a platform record in memory, with the log lines for a failure to read and to change it.
struct ShareFlag {
    /// Set, clear, or could not tell, with a log line.
    Answer<> read(const Share* share, Where where = Where()) const;
    [[nodiscard]] bool write(Share* share, bool on, Where where = Where()) const;
    /// Clear for NULL.
    Answer<> isSet(const Share* share, Where where = Where()) const {
        return share ? read(share, where) : Answer<>::absent();
    }

    int (*get)(const Share* share, int* on);
    const char* getFailure;
    int (*set)(Share* share, int on);
    const char* setFailure;
};

/// Each flag's isSet, in the order given, up to the first that cannot be read: nothing then, with its log line.
template <size_t N>
std::optional<std::array<bool, N>> readFlags(const Share* share, const ShareFlag* const (&flags)[N],
                                             Where where = Where()) {
    std::array<bool, N> values{};
    for (size_t i = 0; i < N; ++i) {
        const Answer<> on = flags[i]->isSet(share, where);
        if (on.isUnknown()) {
            return std::nullopt;
        }
        values[i] = on.isFound();
    }
    return values;
}

inline constexpr ShareFlag kEncryptionFlag{BRIKShareIsEncryptionGet, "BRIKShareIsEncryptionGet() failed",
                                           BRIKShareIsEncryptionSet, "BRIKShareIsEncryptionSet() failed"};
inline constexpr ShareFlag kEncryptedFlag{BRIKShareIsEncryptedGet, "BRIKShareIsEncryptedGet() failed",
                                          BRIKShareIsEncryptedSet, "BRIKShareIsEncryptedSet() failed"};
inline constexpr ShareFlag kAutoDecryptFlag{BRIKShareIsAutoDecryptGet, "BRIKShareIsAutoDecryptGet() failed",
                                            BRIKShareIsAutoDecryptSet, "BRIKShareIsAutoDecryptSet() failed"};
inline constexpr ShareFlag kReadOnlyFlag{BRIKShareIsReadOnlyGet, "BRIKShareIsReadOnlyGet() failed",
                                         BRIKShareIsReadOnlySet, "BRIKShareIsReadOnlySet() failed"};
inline constexpr ShareFlag kSnapshotFlag{
    BRIKShareSnapshotBrowsingStatusGet, "BRIKShareSnapshotBrowsingStatusGet() failed",
    BRIKShareSnapshotBrowsingStatusSet, "BRIKShareSnapshotBrowsingStatusSet() failed"};
inline constexpr ShareFlag kWinShareFlag{BRIKShareIsWinShareGet, "BRIKShareIsWinShareGet() failed"};
inline constexpr ShareFlag kAclModeFlag{BRIKShareACLStatusGet, "BRIKShareACLStatusGet() failed"};
inline constexpr ShareFlag kZ9Flag{BRIKShareIsZ9Share, "BRIKShareIsZ9Share() faield"};
inline constexpr ShareFlag kVoraFlag{.set = BRIKShareIsClusterSet, .setFailure = "BRIKShareIsClusterSet() failed"};
inline constexpr ShareFlag kForbiddenFlag{.set = BRIKShareIsForbiddenSet,
                                          .setFailure = "BRIKShareIsForbiddenSet() failed"};

/// Whether a folder of that kind cannot be written over the local one: neither the encryption nor the style of
/// permissions can be changed under the files of a folder. Could not tell, logged, when the local folder's kind cannot
/// be read.
Answer<> isOfAnotherKind(const Share* current, bool isEncryption, bool isWinShare);

/// The same for the backup's folder, which is NULL for one that the backup lacks: the local folder is then in the way.
Answer<> needsRenameOutOfTheWay(const Share* current, const _tag_qorv_conf_share* backup);

}  // namespace confbkp
