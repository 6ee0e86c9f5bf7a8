// The inside of the backup handle, for the engine and for the account restores, which leave their results in it.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qorvconf-backup/handle.h>

#include "util/answer.h"
#include "util/owned.h"
#include "util/sqlite.h"
#include "util/strings.h"

namespace confbkp {

class AccountsHere;

/// The format version that this system writes, and the highest that it restores.
inline constexpr int kFormatVersion = 5;

/// The system of a backup that names none.
inline constexpr char kDefaultOsName[] = "HVN";

/// This system's name, kDefaultOsName when it states none. Nothing, with a log line, when that cannot be read.
std::optional<std::string> readOsName(Where where = Where());

/// The members of a backup.
inline constexpr char kBackupFolder[] = "ConfigBkp";
inline constexpr char kDatabaseFile[] = "_Qorv_ConfBkp.db";
inline constexpr char kInfoFile[] = "config_info";
inline constexpr char kStreamFile[] = "configbackup.kfg";
inline constexpr char kUserDatabaseFile[] = "_Qorv_UserBkp.db";

/// Among the services asked of a restore, this one asks for exactly the others, without those that accounts bring
/// along.
inline constexpr char kExactlyTheseServices[] = "pure";

/// From an account's name in the backup to the name that it was restored under.
using Renames = std::map<std::string, std::string, std::less<>>;

using Handle = Owned<_tag_qorv_confbkp, QORVConfbkpClose>;

/// Ends the handle's transaction. QORVConfbkpClose does that too, but cannot say whether it worked.
[[nodiscard]] bool commit(_tag_qorv_confbkp& h);

/// The format version that an information file states. Absent, with a log line, when it states none; could not tell
/// when the file itself cannot be read.
Answer<int> readFormatVersion(const std::string& infoPath, Where where = Where());

/// Reads the header of a record stream from its start, and tells whether it is one that this system restores. A
/// header that is not is logged.
bool readStreamHeader(int stream);

}  // namespace confbkp

struct _tag_qorv_confbkp {
    confbkp::Database db;
    int isOverwrite = 0;
    std::string szDirPath;
    confbkp::Owned<BRIKSZLIST, BRIKCSzListFree> pRstServiceList;

    // What the account restores leave for the imports after them.
    std::optional<confbkp::StringList> pRstUserNames;
    std::vector<uid_t> pRstUids;
    std::vector<unsigned> pOldUserAppPrivs;  ///< Parallel to pRstUserNames.
    std::optional<confbkp::StringList> pRstGroupNames;
    std::vector<gid_t> pRstGids;
    confbkp::Renames pUserRenames;
    confbkp::Renames pGroupRenames;
    std::shared_ptr<confbkp::AccountsHere> accountsHere;  ///< Made at first use.

    // The record stream of the formats 1 and 2.
    confbkp::FileDescriptor v1fdStream;
    confbkp::FileDescriptor v1fdHandle;  ///< The temporary file szV1TmpPath, which holds the current record's body.
    std::string szV1TmpPath;
    int v1Version = 0;
    bool v1IsDamaged = false;  ///< Why ConfBkpGetNextFd failed: false at the end of the stream.

    const char* szUserTable = nullptr;  ///< NULL in a backup of format 1, as is the next.
    const char* szGroupTable = nullptr;

    std::string szOpUserName;
    uid_t opUid = 0;
};
