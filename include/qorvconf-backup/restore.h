// Restoring a backup, as a task that any process can look up by its id.
//
// Create the task from an uploaded file, show its tree, run the checks, start it while another process polls its
// status, and remove it. A task that is not removed expires after a day.
//
// One restore runs at a time on the system, and no export runs beside it: from taskStart to its end the restore holds
// the system's lock, which the kernel lets go of when the restore's processes die, however they die. Every other call
// here may run at any time, from any process, beside anything. A restore or export that comes after one that died
// first starts the services that it left stopped and removes what it left behind.
#pragma once

#include <json/value.h>

#include <list>
#include <string>
#include <vector>

#include <qorv/strings.h>
#include <qorv/task.h>

#include <qorvconf-backup/api.h>
#include <qorvconf-backup/db_share.h>

namespace QORV::Backup {

class QORVCONF_API ConfigRestore {
public:
    enum ErrorCode : int {
        kOk = 0,
        kFailed = -1,
        kUnknownFormat = -2,
        kNewerFormat = -3,
        kOtherSystem = -4,
        kNoSuchTask = -5,
        kEmptyPath = -6,
        kNoSpace = -7,
        kExpired = -8,
    };

    using SharedFolder = Backup::SharedFolder;

    /// Unpacks an archive, a bare record stream or a folder of an old format into a private working folder.
    /// id is set for every path but an empty one, also on failure, and the caller then removes that task; its working
    /// folder is gone already.
    /// osName receives the system that made the backup, when the backup says so.
    /// kFailed, with nothing made, while the services that a dead restore left stopped cannot be started again.
    /// The task's working folder is this process's until it removes the task; once this process is gone, a later
    /// restore or export removes a finished task with its folder.
    static ErrorCode taskCreate(const std::string& importPath, std::string& id, std::string& osName);
    static ErrorCode taskCreate(const std::string& importPath, std::string& id);
    /// Removes the task, its working folder and its session. kFailed, with nothing removed, while the task's restore
    /// runs, as its import step may after its caller died, or while another call creates or starts the task.
    static ErrorCode taskRemove(const std::string& id);

    /// The task's record, which the caller deletes; NULL when there is none. See restore_status.h for what it holds.
    static HVN::Task* taskGet(const char* id);
    /// kExpired once the working folder is gone.
    static ErrorCode taskSessionCheck(const std::string& id);
    /// "confbkp_v1" to "confbkp_v5".
    static ErrorCode taskVersionGet(const std::string& id, std::string& version);

    /// What the backup offers: the top-level nodes of its OptionTree, or a fixed list for the formats 1 and 2. The
    /// answer is kOk also where a service's lines could not be read whole: that node is marked kIncomplete
    /// (option_tree.h).
    static ErrorCode taskTreeGet(const std::string& id, bool withShare, Json::Value& out);
    static ErrorCode taskTreeGetV3(const char* id, bool withShare, Json::Value& out);
    /// Where the backup's network settings would send the user's browser.
    static ErrorCode taskNetIfConfGet(const std::string& id, Json::Value& out);

    /// Gives each folder its verdict. The caller fills in share and, for the form without a task, inBackup.
    static ErrorCode taskShareCheck(std::list<SharedFolder>& folders, bool neverRename);
    static ErrorCode taskShareCheck(const std::string& id, std::list<SharedFolder>& folders, bool neverRename);
    /// Whether the user who is to run the restore would lose that name, or the place among the administrators:
    /// 1 if so, 0 if not, and -1 when it cannot be told. err is kOk only with 0, and kExpired or kFailed otherwise.
    static int taskAccountCheck(const std::string& id, const std::string& user, BRIKSZLIST* services, int overwrite,
                                ErrorCode& err);
    /// What the restore would rename. Each of "user", "group" and "share" that is asked for becomes a member of out:
    /// an array of {"name_current", "name_after"}, or null. 0; 1 or 2 when the backup has more users or groups than
    /// this system's limit, which max then holds; or -1. err is as above.
    static int taskUGConflictList(const char* id, BRIKSZLIST* services, int overwrite, bool user, bool group,
                                  bool share, Json::Value& out, int& max, ErrorCode& err);

    /// Restores the chosen services and shared folders (either list may be NULL) as the given user, and returns when
    /// that is over. fast leaves the system's services running. kOk means that every chosen service was restored;
    /// otherwise the task's "err_code" and "failed_services" say what went wrong, and what was restored stays so. A
    /// task may be started again; each start clears the result of the one before.
    /// While another restore or an export runs, the start is refused at once and changes nothing: kFailed, with
    /// "err_code" RestoreStatus::kRestoreRunning on this task (unless it is the one that runs) and the log line "A
    /// restore or an export of the configuration is running, so this restore is refused"; the task stays, to be
    /// started again. While another call starts or removes the same task, the start is refused and leaves the task's
    /// record as it is.
    /// SIGTERM, SIGINT or SIGHUP that comes meanwhile (unless the process ignores it) stops the restore at the next
    /// service, with the system's services running again, and the task fails; once it is over the signal is raised
    /// again, and whatever the process did on it before then applies.
    static ErrorCode taskStart(const char* id, const char* user, BRIKSZLIST* services, BRIKSZLIST* shares,
                               bool neverRenameShare, bool overwrite, bool fast);
    /// The progress, from any process. 1, or -1 when there is no such task.
    static int taskStatusGet(const std::string& id, Json::Value& out);

    /// Makes a working folder with room, which the platform removes after a day.
    static ErrorCode create_conf_session(std::string& sessionId, std::string& path);
    /// Whether this system restores a backup of that system and format version.
    static ErrorCode checkKfgCompatibility(const std::string& osName, const std::vector<std::string>& compatibleOs,
                                           int version);
};

}  // namespace QORV::Backup
