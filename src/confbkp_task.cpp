#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <qorv/file.h>
#include <qorv/process.h>
#include <qorv/session.h>

#include <qorvconf-backup/backup.h>
#include <qorvconf-backup/conflict_list.h>
#include <qorvconf-backup/import.h>
#include <qorvconf-backup/option_tree.h>
#include <qorvconf-backup/restore.h>
#include <qorvconf-backup/routine.h>
#include <qorvconf-backup/service/network_interface.h>
#include <qorvconf-backup/service/share.h>
#include <qorvconf-backup/utility.h>

#include "confbkp_handle.h"
#include "confbkp_task_keys.h"
#include "run/claims.h"
#include "run/record.h"
#include "run/run_lock.h"
#include "run/signals.h"
#include "run/sweeps.h"
#include "run/task_lock.h"
#include "util/backup_path.h"
#include "util/file.h"
#include "util/record_walk.h"
#include "util/system.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

using ErrorCode = ConfigRestore::ErrorCode;
using enum ConfigRestore::ErrorCode;
using TaskPtr = std::unique_ptr<HVN::Task>;

constexpr char kBackupTool[] = "/usr/qorv/bin/qorvconfbkp";
constexpr int kSessionSeconds = 24 * 60 * 60;
constexpr int kSessionSpaceMiB = kUnpackReserveMiB;
constexpr int kStreamSpaceMiB = 1;
// The file is a few hundred bytes; its values go into buffers of 64 and 1024 bytes.
constexpr off_t kLargestInfoFile = off_t{1} << 20;
constexpr uint32_t kEventRestoreStarted = 0x12100044;
constexpr uint32_t kEventRestoreDone = 0x12100042;

// ---- Formats

enum class Format { Unknown, Stream, StreamWithUserDatabase, Database };

std::string versionText(int version) {
    return "confbkp_v" + std::to_string(version);
}

Format formatOf(const std::string& version) {
    if (version == "confbkp_v1") {
        return Format::Stream;
    }
    if (version == "confbkp_v2") {
        return Format::StreamWithUserDatabase;
    }
    return version == "confbkp_v3" || version == "confbkp_v4" || version == "confbkp_v5" ? Format::Database
                                                                                         : Format::Unknown;
}

// ---- Unpacking

ErrorCode accept(HVN::Task& task, int version, const std::string& folder) {
    task.setProperty(task_key::kVersion, versionText(version));
    task.setProperty(task_key::kUntarFolder, folder);
    return kOk;
}

ErrorCode unknownLayout(Where where = Where()) {
    LOG_ERROR_AT(where, "unknown version");
    return kUnknownFormat;
}

bool copyEntry(const std::string& importDir, const char* name, const std::string& root) {
    const BackupEntry source = findTreeInBackup(importDir, name);
    const std::string target = root + '/' + name;
    if (source.isRefused()) {
        return false;
    }
    if (QORVFileCopy(source.path.c_str(), target.c_str(), 0) < 0) {
        LOG_PLATFORM_ERROR("QORVFileCopy() failed, szSrcFile=[%s], szDestFile=[%s]", source.path.c_str(),
                           target.c_str());
        return false;
    }
    return true;
}

ErrorCode CopyTaskKfg(const std::string& importDir, const std::string& root, HVN::Task& task) {
    constexpr char kShareKeys[] = "encrypt";
    const auto has = [&](const char* name) { return !findInBackup(importDir, name).isAbsent(); };
    if (!has(kStreamFile)) {
        LOG_ERROR("[%s] holds no backup", importDir.c_str());
        return kUnknownFormat;
    }
    const bool hasUserDatabase = has(kUserDatabaseFile);
    const bool isCopied = copyEntry(importDir, kStreamFile, root) &&
                          (!hasUserDatabase || copyEntry(importDir, kUserDatabaseFile, root)) &&
                          (!hasUserDatabase || !has(kShareKeys) || copyEntry(importDir, kShareKeys, root));
    if (!isCopied || !makeContentsPrivate(root)) {
        return kFailed;
    }
    return accept(task, hasUserDatabase ? 2 : 1, root);
}

bool emptyFolder(const std::string& folder) {
    const auto names = listFolder(folder);
    const auto isRemoved = [&](const std::string& name) {
        return ConfBkpRemoveAll((folder + '/' + name).c_str()) == 0;
    };
    return names && std::ranges::all_of(*names, isRemoved);
}

// A file that is no archive is taken as a record stream only when it begins as one.
bool isRecordStream(const std::string& path) {
    const FileDescriptor stream(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!stream) {
        LOG_ERROR("open() failed, szImportPath=[%s], errno=[%d/%m]", path.c_str(), errno);
        return false;
    }
    return readStreamHeader(stream.get());
}

ErrorCode acceptBareStream(const std::string& importPath, const std::string& root, HVN::Task& task) {
    // What tar left tells whether it failed for lack of room, and must then go: the copy could follow a link in it.
    const bool hasRoom = QORVBkpHasEnoughSpace(root.c_str(), kStreamSpaceMiB) == 0;
    if (!emptyFolder(root)) {
        return kFailed;
    }
    if (!hasRoom) {
        LOG_ERROR("No available space to untar configuration!");
        return kNoSpace;
    }
    if (!isRecordStream(importPath)) {
        LOG_ERROR("[%s] is neither an archive nor a record stream", importPath.c_str());
        return kUnknownFormat;
    }
    const std::string stream = root + '/' + kStreamFile;
    if (QORVFileCopy(importPath.c_str(), stream.c_str(), 0) < 0) {
        LOG_PLATFORM_ERROR("QORVFileCopy() failed, szImportPath=[%s], szNewPath=[%s]", importPath.c_str(),
                           stream.c_str());
        return kFailed;
    }
    return makeContentsPrivate(root) ? accept(task, 1, root) : kFailed;
}

// True for a real folder in which none of the files that the engine opens is a link or a special file.
bool isBackupFolder(const BackupEntry& folder) {
    constexpr const char* kOpened[] = {kInfoFile, kDatabaseFile, kUserDatabaseFile, kStreamFile, "configbackup"};
    const auto isRefused = [&](const char* name) { return findInBackup(folder.path, name).isRefused(); };
    return folder.isFolder() && std::ranges::none_of(kOpened, isRefused);
}

ErrorCode acceptVersion2(const std::string& folder, HVN::Task& task) {
    accept(task, 2, folder);
    const std::string oldPath = folder + "/configbackup";
    const std::string newPath = folder + '/' + kStreamFile;
    if (std::rename(oldPath.c_str(), newPath.c_str()) != 0) {
        LOG_ERROR("rename() failed, szOldPath=[%s], szNewPath=[%s], errno=[%d/%m]", oldPath.c_str(), newPath.c_str(),
                  errno);
        return kFailed;
    }
    return kOk;
}

// A key that the file lacks reads as empty; nothing, logged, when the file cannot be read.
std::optional<std::string> readInfo(const std::string& infoPath, const char* key) {
    Answer<std::string> info = readSetting(infoPath, key);
    if (info.isUnknown()) {
        LOG_PLATFORM_ERROR("BRIKCFileGetKeyValue() failed!! szPath=[%s]", infoPath.c_str());
        return std::nullopt;
    }
    return info.isFound() ? *std::move(info) : std::string();
}

ErrorCode acceptByInfoFile(const std::string& folder, HVN::Task& task, std::string& osName) {
    const BackupEntry info = findInBackup(folder, kInfoFile);
    if (!info.isFile()) {
        return unknownLayout();
    }
    struct stat status {};
    if (stat(info.path.c_str(), &status) != 0) {
        LOG_ERROR("stat() failed, szPath=[%s], errno=[%d/%m]", info.path.c_str(), errno);
        return kFailed;
    }
    if (status.st_size > kLargestInfoFile) {
        LOG_ERROR("[%s] is larger than any %s", info.path.c_str(), kInfoFile);
        return kUnknownFormat;
    }
    const Answer<int> version = readFormatVersion(info.path);
    if (!version.isFound()) {
        return version.isAbsent() ? kUnknownFormat : kFailed;
    }
    const auto statedOs = readInfo(info.path, "os_name");
    if (!statedOs) {
        return kFailed;
    }
    osName = statedOs->empty() ? kDefaultOsName : *statedOs;
    const auto compatibleOs = readInfo(info.path, "compatible_os_list");
    if (!compatibleOs) {
        return kFailed;
    }
    if (const ErrorCode error = ConfigRestore::checkKfgCompatibility(osName, split(*compatibleOs, ','), *version)) {
        if (error != kFailed) {
            LOG_ERROR("kfg is not compatibale with current system");
        }
        return error;
    }
    return accept(task, *version, folder);
}

ErrorCode UntarKfg(const std::string& importPath, const std::string& root, HVN::Task& task, std::string& osName) {
    osName.clear();
    switch (unpackArchive(importPath, root)) {
        case Unpacked::Done:
            break;
        case Unpacked::NotAnArchive:
            return acceptBareStream(importPath, root, task);
        case Unpacked::TooLarge:
            return kUnknownFormat;
        case Unpacked::NoSpace:
            return kNoSpace;
        case Unpacked::Failed:
            return kFailed;
    }
    if (const BackupEntry folder = findInBackup(root, kBackupFolder); !folder.isAbsent()) {
        return isBackupFolder(folder) ? acceptByInfoFile(folder.path, task, osName) : unknownLayout();
    }
    if (const BackupEntry folder = findInBackup(root, "Confbkp"); !folder.isAbsent()) {
        return isBackupFolder(folder) ? accept(task, 3, folder.path) : unknownLayout();
    }
    const BackupEntry folder = findInBackup(root, "backup");
    return isBackupFolder(folder) ? acceptVersion2(folder.path, task) : unknownLayout();
}

ErrorCode unpack(const std::string& importPath, const std::string& root, HVN::Task& task, std::string& osName) {
    struct stat upload {};
    if (stat(importPath.c_str(), &upload) != 0) {
        LOG_ERROR("stat() failed, szImportPath=[%s], errno=[%d/%m]", importPath.c_str(), errno);
        return kFailed;
    }
    const bool isFolder = S_ISDIR(upload.st_mode);
    const ErrorCode error = isFolder ? CopyTaskKfg(importPath, root, task) : UntarKfg(importPath, root, task, osName);
    if (error) {
        LOG_ERROR("%s() failed, szImportPath=[%s], rootPath=[%s]", isFolder ? "CopyTaskKfg" : "UntarKfg",
                  importPath.c_str(), root.c_str());
    }
    return error;
}

// The session of a task that is being created. A task whose creation fails keeps no "root" by which taskRemove could
// find the folder, so the folder goes with this, however the creation ends, unless the task has taken it.
struct PendingSession {
    explicit PendingSession(UnpackClaim held) : claim(std::move(held)) {}
    PendingSession(const PendingSession&) = delete;
    PendingSession& operator=(const PendingSession&) = delete;
    ~PendingSession() {
        if (!isTaken) {
            static_cast<void>(removeUnpackedBackup(root, id));
        }
    }

    UnpackClaim claim;
    std::string id;
    std::string root;
    bool isTaken = false;
};

// ---- Finding a task's backup

TaskPtr findTask(const std::string& id) {
    TaskPtr task(ConfigRestore::taskGet(id.c_str()));
    if (!task) {
        LOG_ERROR("taskGet() failed, szId=[%s]", id.c_str());
    }
    return task;
}

ErrorCode ConfbkpTaskSessionCheck(const HVN::Task& task) {
    const std::string sessionId = task.getStringProperty(task_key::kSession, "");
    if (sessionId.empty()) {
        LOG_ERROR("failed to get session ID");
        return kFailed;
    }
    if (!TimedSession().load(sessionId)) {
        LOG_ERROR("session[%s] expired!", sessionId.c_str());
        return kExpired;
    }
    return kOk;
}

// A task's unpacked backup, or why it cannot be had.
struct TaskBackup {
    ErrorCode error;
    std::string folder;
    std::string version;
    Format format = Format::Unknown;
};

TaskBackup backupOf(const HVN::Task& task, const std::string& id) {
    if (const ErrorCode error = ConfbkpTaskSessionCheck(task)) {
        LOG_ERROR("failed to check session");
        return {error};
    }
    TaskBackup backup{kOk, task.getStringProperty(task_key::kUntarFolder, ""),
                      task.getStringProperty(task_key::kVersion, "")};
    if (backup.folder.empty() || backup.version.empty()) {
        LOG_ERROR("get task[%s] property[%s] failed", id.c_str(),
                  backup.folder.empty() ? task_key::kUntarFolder : task_key::kVersion);
        return {kFailed};
    }
    backup.format = formatOf(backup.version);
    return backup;
}

TaskBackup findBackup(const std::string& id) {
    const TaskPtr task = findTask(id);
    return task ? backupOf(*task, id) : TaskBackup{kFailed};
}

bool isDatabase(const BackupEntry& file) {
    constexpr std::string_view kHeader("SQLite format 3", sizeof "SQLite format 3");
    const FileDescriptor database(file.isFile() ? open(file.path.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    return database && readUpTo(database.get(), kHeader.size()) == kHeader;
}

// Damage of any kind, however sqlite meets it, is the backup's fault; a failure of this system (a busy database, an
// I/O error, no memory, a full disk) is not.
ErrorCode blameFor(int code, const std::string& folder, const char* message) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            LOG_ERROR("The database of the backup in [%s] is damaged: %s", folder.c_str(), message);
            return kUnknownFormat;
        case SQLITE_FULL:
            LOG_ERROR(
                "Failed to read the database of the backup in [%s]: the disk that holds it, or the temporary "
                "folder, is full: %s",
                folder.c_str(), message);
            return kNoSpace;
        default:
            LOG_ERROR("Failed to read the database of the backup in [%s], sqlite result [%d]: %s", folder.c_str(), code,
                      message);
            return kFailed;
    }
}

// A backup of these versions is its database: one without it, with a file that is no database, or with a database
// whose pages do not hold together, is damaged. It is read whole once, so that no later step meets the damage.
ErrorCode checkDatabase(const std::string& folder) {
    if (!isDatabase(findInBackup(folder, kDatabaseFile))) {
        LOG_ERROR("The backup in [%s] has no database", folder.c_str());
        return kUnknownFormat;
    }
    const std::string path = findInBackup(folder, kDatabaseFile).path;
    Database db;
    int code = sqlite3_open_v2(path.c_str(), outPtr(db), SQLITE_OPEN_READONLY, nullptr);
    Owned<sqlite3_stmt, sqlite3_finalize> check;
    if (code == SQLITE_OK) {
        code = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check(1)", -1, outPtr(check), nullptr);
    }
    if (code == SQLITE_OK) {
        code = sqlite3_step(check.get());
    }
    if (code != SQLITE_ROW) {
        return blameFor(sqlite3_extended_errcode(db.get()), folder, db ? sqlite3_errmsg(db.get()) : "no memory");
    }
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (!verdict || std::string_view(verdict) != "ok") {
        return blameFor(SQLITE_CORRUPT, folder, verdict ? verdict : "no verdict");
    }
    return kOk;
}

// Lets read look into the database of a task's backup, and gives its result.
template <class Read>
ErrorCode readDatabaseBackup(const TaskBackup& backup, Read read) {
    if (backup.error) {
        return backup.error;
    }
    if (const ErrorCode error = checkDatabase(backup.folder)) {
        return error;
    }
    const Handle h(ConfBkpAllocV3(backup.folder.c_str(), nullptr, 0));
    if (!h) {
        LOG_ERROR("ConfBkpAllocV3() failed");
        return kFailed;
    }
    return read(h.get());
}

ErrorCode databaseTree(const TaskBackup& backup, bool withShare, Json::Value& out) {
    return readDatabaseBackup(backup, [&](_tag_qorv_confbkp* h) {
        OptionTree(h, withShare).RestoreTreeGet(out);
        return kOk;
    });
}

Json::Value streamBackupTree(bool withShare) {
    Json::Value tree;
    for (const std::string_view name : {"user", "group", "share"}) {
        if (withShare || name != "share") {
            const auto* routine = ConfbkpOPGet(name.data());
            tree.append(ServiceNode::createInfo(routine->label))["id"] = routine->name;
        }
    }
    return tree;
}

// ---- Checking

// The backup of a task whose format is known.
TaskBackup findBackupToCheck(const std::string& id) {
    TaskBackup backup = findBackup(id);
    if (!backup.error && backup.format == Format::Unknown) {
        LOG_ERROR("unknown version:[%s]", backup.version.c_str());
        return {kFailed};
    }
    return backup;
}

// Lets read look into the record of the shared folders, if the stream has one, and gives its result.
template <class Read>
ErrorCode readShareRecord(const TaskBackup& backup, Read read) {
    const Handle h(ConfBkpAllocV1V2(backup.folder.c_str(), 0));
    if (!h) {
        LOG_ERROR("ConfBkpAllocV1V2() failed");
        return kFailed;
    }
    const int found = walkRecords(h.get(), [](long id) { return id & kRecordShares ? 1 : 0; });
    if (found < 0) {
        return kFailed;
    }
    return found ? read(h.get()) : kOk;
}

int needsAnotherAccount(const TaskBackup& backup, const char* user, BRIKSZLIST* services, int overwrite) {
    switch (backup.format) {
        case Format::Database:
            return QORVConfBkpNeedChangeAccountV3(backup.folder.c_str(), services, overwrite, user);
        case Format::StreamWithUserDatabase:
            return QORVConfBkpNeedChangeAccountV2(backup.folder.c_str(), overwrite, user);
        default:
            return 0;
    }
}

int checkLimits(const TaskBackup& backup, BRIKSZLIST* services, int& max) {
    switch (backup.format) {
        case Format::Database:
            return QORVConfBkpUGLimitCheckV3V4(backup.folder.c_str(), services, max);
        case Format::StreamWithUserDatabase:
            return QORVConfBkpUGLimitCheckV2(backup.folder.c_str(), max);
        default:
            return QORVConfBkpUGLimitCheckV1(backup.folder.c_str(), max);
    }
}

struct Conflicts {
    StringHash users = StringHash();
    StringHash groups = StringHash();
    Json::Value shares;
};

bool listConflicts(const TaskBackup& backup, BRIKSZLIST* services, int overwrite, bool share, Conflicts& found) {
    const auto isListed = [](int result, const char* function) {
        if (result < 0) {
            LOG_ERROR("%s() failed", function);
        }
        return result >= 0;
    };
    const char* dir = backup.folder.c_str();
    switch (backup.format) {
        case Format::Database:
            return isListed(QORVConfBkpUGConflictListV3(dir, services, overwrite, found.users.out(), found.groups.out(),
                                                        share, found.shares),
                            "QORVConfBkpUGConflictListV3");
        case Format::StreamWithUserDatabase:
            return isListed(
                QORVConfBkpUGConflictListV2(dir, overwrite, found.users.out(), found.groups.out(), share, found.shares),
                "QORVConfBkpUGConflictListV2");
        default:
            return isListed(QORVConfBkpShareConflictListV1(dir, overwrite, share, found.shares),
                            "QORVConfBkpShareConflictListV1");
    }
}

void FromUGHashToJson(const StringHash& renames, Json::Value& out) {
    const StringList names = renames.keys();
    BRIKCSzListSortItems(names.get(), kSortIgnoringCase);
    for (const char* name : names) {
        Json::Value& conflict = out.append(Json::objectValue);
        conflict["name_current"] = name;
        conflict["name_after"] = renames.find(name);
    }
}

// ---- Starting

struct Request {
    const char* id;
    const char* user;
    BRIKSZLIST* services;
    BRIKSZLIST* shares;
    bool neverRenameShare;
    bool overwrite;
    bool fast;
    const RunLock& lock;
};

std::string commaSeparated(const BRIKSZLIST* list) {
    return join({itemsOf(list).begin(), itemsOf(list).end()}, ",");
}

// A task may be started again; what an earlier run found must not count for this one. A null property reads as none.
void clearResult(HVN::Task& task) {
    task.beginUpdate();
    for (const char* property : {task_key::kFailedServices, task_key::kRestoredServices, task_key::kErrorCode,
                                 task_key::kDetailInLog, task_key::kChecksPassed}) {
        task.setProperty(property, Json::nullValue);
    }
    task.endUpdate();
}

bool statusInitV3(const Request& request) {
    const Owned<BRIKSZLIST, BRIKCSzListFree> services(ServiceListAlloc(request.services));
    if (!services) {
        LOG_ERROR("ServiceListAlloc() failed");
        return false;
    }
    const bool hasShareStepOfItsOwn = !itemsOf(request.shares).empty() && !contains(request.services, "share");
    RestoreStatus(request.id).init(services->nItem + (hasShareStepOfItsOwn ? 1 : 0));
    return true;
}

bool runImportStep(const std::string& folder, const Request& request) {
    const auto flag = [](const std::string& option, bool on) { return option + (on ? "true" : "false"); };
    const std::string services = commaSeparated(request.services);
    const std::string shares = commaSeparated(request.shares);
    const std::string options[] = {
        "--filepath=" + folder,
        "--option=" + services,
        "--share_list=" + shares,
        flag("--is_nerver_rename_share=", request.neverRenameShare),
        flag("--overwrite=", request.overwrite),
        "--username=" + std::string(request.user),
        flag("--fast=", request.fast),
        "--task_id=" + std::string(request.id),
    };
    // The step holds the lock for as long as it runs, even when this process dies first.
    constexpr int kNotRun = -1;
    const int result = request.lock.handDownTo(
        [&] {
            return BRIKCExecl(kBackupTool, kExecFlags, "import_step2", options[0].c_str(), options[1].c_str(),
                              options[2].c_str(), options[3].c_str(), options[4].c_str(), options[5].c_str(),
                              options[6].c_str(), options[7].c_str(), nullptr);
        },
        kNotRun);
    if (result != 0) {
        LOG_ERROR("qorvconfbkp import_step2 failed, option=[%s], shares=[%s], ret=[%d]", services.c_str(),
                  shares.c_str(), result);
    }
    return result == 0;
}

bool restoreV3(const std::string& folder, const Request& request) {
    if (!statusInitV3(request)) {
        return false;
    }
    // A backup that cannot be opened, or that the checks refuse, is refused by the import step too.
    if (QORVConfBkpImportDomainLdap(folder.c_str(), request.services, request.id) < 0) {
        LOG_ERROR("QORVConfBkpImportDomainLdap() failed, szUntarFolder=[%s]", folder.c_str());
        return false;
    }
    return runImportStep(folder, request);
}

bool restoreV1V2(const std::string& folder, const Request& request) {
    constexpr int kAccountSteps = 4;  // Users, groups, quotas and privileges.
    const bool accounts = contains(request.services, "user");
    const bool allShares = contains(request.services, "share");
    const bool anyShare = allShares || !itemsOf(request.shares).empty();
    RestoreStatus(request.id).init((accounts ? kAccountSteps : 0) + (anyShare ? 1 : 0));
    if (QORVConfBkpImportV1V2(folder.c_str(), accounts, request.shares, allShares, request.neverRenameShare,
                              request.overwrite, request.user, request.fast, request.id) < 0) {
        LOG_ERROR("QORVConfBkpImportV1V2() failed, szPath=[%s]", folder.c_str());
        return false;
    }
    return true;
}

// A name that no routine has is a mistake of the caller, and restoring nothing for it would look like a success.
// Groups of the oldest formats come only with their users.
ErrorCode checkNames(const TaskBackup& backup, const BRIKSZLIST* services) {
    for (const char* name : itemsOf(services)) {
        if (!ConfbkpOPGet(name) && std::string_view(name) != kExactlyTheseServices) {
            LOG_ERROR("Refused the restore: [%s] is no service of a backup", name);
            return kFailed;
        }
    }
    if (backup.format != Format::Database && contains(services, "group") && !contains(services, "user")) {
        LOG_ERROR("Refused the restore: the groups of a backup of version [%s] come only with its users",
                  backup.version.c_str());
        return kFailed;
    }
    return kOk;
}

// Another run holds the lock, and nothing changes. A task that runs keeps its own result; one that waits to be
// started learns why this start was refused, and still waits: another process may start it later.
ErrorCode refuse(RestoreStatus& task, const char* id, const RunLock::Taken& refused) {
    const int code = restoreRefusal(refused);
    if (isRecordedRestore(id).isAbsent()) {
        clearResult(task);
        task.errSet(code, false);
    }
    return kFailed;
}

// For a restore, which holds the lock alone: nothing that a run left is a live one's.
void putRightDeadRuns(const char* id) {
    if (!recoverDeadRestore(id)) {
        LOG_ERROR("Failed to put back what an earlier restore left");
    }
    sweepDeadRuns("", id);
}

ErrorCode runRestore(const TaskBackup& backup, const Request& request) try {
    if (backup.error) {
        return backup.error;
    }
    if (backup.format == Format::Unknown) {
        LOG_ERROR("unknown version=[%s]", backup.version.c_str());
        return kFailed;
    }
    if (backup.format != Format::Database) {
        return restoreV1V2(backup.folder, request) ? kOk : kFailed;
    }
    return restoreV3(backup.folder, request) ? kOk : kFailed;
} catch (...) {
    return failOnException(kFailed);
}

}  // namespace

ErrorCode ConfigRestore::taskCreate(const std::string& importPath, std::string& id, std::string& osName) try {
    if (!checkArgument(!importPath.empty(), "!strImportPath.empty()")) {
        return kEmptyPath;
    }
    // A restore that died may have left the services stopped, and this one's tree would leave theirs out.
    if (!hasRestoreRecord().isAbsent()) {
        if (const RunLock::Taken lock = RunLock::forRestore(); lock.isFound() && !recoverDeadRestore()) {
            LOG_ERROR("Failed to put back what an earlier restore left, so no task is created");
            return kFailed;
        }
    }
    auto claim = UnpackClaim::make();
    if (!claim) {
        return kFailed;
    }
    id = HVN::TaskUtil::getUniqueID(kRestoreTaskOwner, "confbkp_restore_");
    // No other call removes or starts the task while it is made.
    const Answer<TaskLock> taskLock = TaskLock::take(id);
    if (!taskLock.isFound()) {
        return kFailed;
    }
    HVN::Task task(kRestoreTaskOwner, id);
    PendingSession session(std::move(*claim));
    if (const ErrorCode error = create_conf_session(session.id, session.root)) {
        LOG_ERROR("failed to create conf root");
        return error;
    }
    if (!session.claim.name(id, session.id, session.root)) {
        return kFailed;
    }
    if (const ErrorCode error = unpack(importPath, session.root, task, osName)) {
        return error;
    }
    task.setProperty(task_key::kRoot, session.root);
    task.setProperty(task_key::kSession, session.id);
    // The store does not report a write that it lost, as on a full disk, and this object shows what it was told to
    // keep; another one reads what was kept. Without these no later call finds the folder, which holds the backup's
    // keys, so it must go now.
    const HVN::Task stored(kRestoreTaskOwner, id);
    for (const char* property : {task_key::kVersion, task_key::kUntarFolder, task_key::kRoot, task_key::kSession}) {
        if (stored.getStringProperty(property, "").empty()) {
            LOG_ERROR("Fail to store the property [%s] of task [%s]", property, id.c_str());
            return kFailed;
        }
    }
    session.isTaken = true;
    keepClaim(id, std::move(session.claim));
    return kOk;
} catch (...) {
    return failOnException(kFailed);
}

ErrorCode ConfigRestore::taskCreate(const std::string& importPath, std::string& id) {
    std::string osName;
    return taskCreate(importPath, id, osName);
}

ErrorCode ConfigRestore::create_conf_session(std::string& sessionId, std::string& path) try {
    TimedSession session;
    const auto hasRoom = [&] { return QORVBkpHasEnoughSpace(session.getPath().c_str(), kSessionSpaceMiB) == 0; };
    if (session.create(TimedSession::TEMP_VOLUME, kSessionSeconds) && !hasRoom() && !session.destroy()) {
        LOG_ERROR("failed to destroy session.");
        return kFailed;
    }
    if (session.getId().empty()) {
        if (!session.create(TimedSession::TEMP_DEFAULT, kSessionSeconds)) {
            LOG_ERROR("failed to create TEMP_DEFAULT session.");
            return kFailed;
        }
        if (!hasRoom()) {
            LOG_ERROR("No enough space for config root");
            // No task will take this session, so nothing else would remove it before it expires.
            if (!session.destroy()) {
                LOG_ERROR("failed to destroy session.");
            }
            return kNoSpace;
        }
    }
    sessionId = session.getId();
    path = session.getPath();
    return kOk;
} catch (...) {
    return failOnException(kFailed);
}

ErrorCode ConfigRestore::checkKfgCompatibility(const std::string& osName, const std::vector<std::string>& compatibleOs,
                                               int version) {
    constexpr int kLastVersionOfThisFamily = 99;
    // A system that cannot tell its own name cannot tell which backups suit it; that is no fault of the backup.
    const auto thisOs = readOsName();
    if (!thisOs) {
        LOG_ERROR("Cannot tell whether the kfg suits this system: its own OS name cannot be read");
        return kFailed;
    }
    const bool isAccepted = osName == *thisOs || std::ranges::find(compatibleOs, *thisOs) != compatibleOs.end();
    if (!isAccepted || version > kLastVersionOfThisFamily) {
        LOG_ERROR("kfg is backed up by an incompatible os [%s]", osName.c_str());
        return kOtherSystem;
    }
    if (version > kFormatVersion) {
        LOG_ERROR("current system kfg version [%d] is less then config kfg version [%d]", kFormatVersion, version);
        return kNewerFormat;
    }
    return kOk;
}

HVN::Task* ConfigRestore::taskGet(const char* id) try {
    if (!id) {
        return nullptr;
    }
    const Answer<> exists = taskExists(id);
    if (!exists.isFound()) {
        if (exists.isAbsent()) {
            LOG_ERROR("Task id[%s] does not exist", id);
        }
        return nullptr;
    }
    return new HVN::Task(kRestoreTaskOwner, id);
} catch (...) {
    return failOnException(nullptr);
}

ErrorCode ConfigRestore::taskSessionCheck(const std::string& id) try {
    const TaskPtr task = checkArgument(!id.empty(), "!taskId.empty()") ? findTask(id) : nullptr;
    return task ? ConfbkpTaskSessionCheck(*task) : kFailed;
} catch (...) {
    return failOnException(kFailed);
}

ErrorCode ConfigRestore::taskVersionGet(const std::string& id, std::string& version) try {
    const TaskPtr task = findTask(id);
    if (!task) {
        return kNoSuchTask;
    }
    version = task->getStringProperty(task_key::kVersion, "");
    return formatOf(version) == Format::Unknown ? kUnknownFormat : kOk;
} catch (...) {
    return failOnException(kFailed);
}

namespace {

// The import step may outlive the caller that started it, and needs the unpacked backup to its end. A restore of the
// task that died is put right by the next run, which the record tells what to start again.
bool isRestoreRunning(const std::string& id) {
    const Answer<> isRecorded = isRecordedRestore(id);
    return !isRecorded.isAbsent() && (isRecorded.isUnknown() || !RunLock::forRestore().isFound());
}

}  // namespace

ErrorCode ConfigRestore::taskRemove(const std::string& id) try {
    const TaskPtr task = findTask(id);
    if (!task) {
        // Whatever this process unpacked for it holds hashes and keys, and without the claim no sweep would find it.
        static_cast<void>(dropClaim(id, true));
        return kFailed;
    }
    Answer<TaskLock> taskLock = TaskLock::take(id);
    if (!taskLock.isFound()) {
        if (taskLock.isAbsent()) {
            LOG_ERROR("Task [%s] is being created or started by another call, so it is not removed", id.c_str());
        }
        return kFailed;
    }
    if (isRestoreRunning(id)) {
        LOG_ERROR("The restore of task [%s] is running, so the task is not removed", id.c_str());
        return kFailed;
    }
    const std::string root = task->getStringProperty(task_key::kRoot, "");
    if (root.empty()) {
        LOG_ERROR("Fail to get root of id[%s]", id.c_str());
    }
    const bool isRemoved = removeUnpackedBackup(root, task->getStringProperty(task_key::kSession, "")) && !root.empty();
    task->remove();
    TaskLock held = *std::move(taskLock);
    const bool isUnlocked = held.removeWithTask();
    // A backup that stays keeps its claim, for a sweep once this process is gone.
    if (isRemoved) {
        static_cast<void>(dropClaim(id));
    }
    return isRemoved && isUnlocked ? kOk : kFailed;
} catch (...) {
    return failOnException(kFailed);
}

// The task is looked up once: each lookup is a call that can fail.
ErrorCode ConfigRestore::taskTreeGet(const std::string& id, bool withShare, Json::Value& out) try {
    const TaskPtr task = findTask(id);
    if (!task) {
        return kNoSuchTask;
    }
    const std::string version = task->getStringProperty(task_key::kVersion, "");
    // A task without one is no backup's fault: its creation failed, or the store did not keep what it was given.
    if (version.empty()) {
        LOG_ERROR("get task[%s] property[%s] failed", id.c_str(), task_key::kVersion);
        return kFailed;
    }
    const Format format = formatOf(version);
    if (format == Format::Unknown) {
        return kUnknownFormat;
    }
    if (format != Format::Database) {
        out = streamBackupTree(withShare);
        return kOk;
    }
    const ErrorCode error = databaseTree(backupOf(*task, id), withShare, out);
    if (error) {
        LOG_ERROR("ConfigRestore::taskTreeGet() failed");
    }
    return error;
} catch (...) {
    return failOnException(kFailed);
}

ErrorCode ConfigRestore::taskTreeGetV3(const char* id, bool withShare, Json::Value& out) try {
    return databaseTree(findBackup(orEmpty(id)), withShare, out);
} catch (...) {
    return failOnException(kFailed);
}

ErrorCode ConfigRestore::taskNetIfConfGet(const std::string& id, Json::Value& out) try {
    return readDatabaseBackup(findBackup(id), [&](_tag_qorv_confbkp* h) {
        if (!QORVConfbkpNetworkInterfaceConfGet(h, out)) {
            LOG_ERROR("QORVConfbkpNetworkInterfaceConfGet() failed");
            return kFailed;
        }
        return kOk;
    });
} catch (...) {
    return failOnException(kFailed);
}

ErrorCode ConfigRestore::taskShareCheck(std::list<SharedFolder>& folders, bool neverRename) {
    return QORVConfbkpShareCheck(folders, neverRename) ? kOk : kFailed;
}

ErrorCode ConfigRestore::taskShareCheck(const std::string& id, std::list<SharedFolder>& folders, bool neverRename) try {
    if (!checkArgument(!id.empty(), "!strId.empty()")) {
        return kFailed;
    }
    if (folders.empty()) {
        return kOk;
    }
    const TaskBackup backup = findBackupToCheck(id);
    if (backup.error) {
        return backup.error;
    }
    const auto check = [&](_tag_qorv_confbkp* h) {
        if (!QORVConfbkpShareCheck(h, folders, neverRename)) {
            LOG_ERROR("QORVConfbkpShareCheck() failed");
            return kFailed;
        }
        return kOk;
    };
    return backup.format == Format::Database ? readDatabaseBackup(backup, check) : readShareRecord(backup, check);
} catch (...) {
    return failOnException(kFailed);
}

int ConfigRestore::taskAccountCheck(const std::string& id, const std::string& user, BRIKSZLIST* services, int overwrite,
                                    ErrorCode& err) try {
    err = kFailed;
    if (!checkArgument(!id.empty(), "!strId.empty()") || !checkArgument(!user.empty(), "!strUser.empty()")) {
        return -1;
    }
    const TaskBackup backup = findBackupToCheck(id);
    if (backup.error) {
        err = backup.error;
        return -1;
    }
    const int answer = needsAnotherAccount(backup, user.c_str(), services, overwrite);
    err = answer == 0 ? kOk : kFailed;
    return answer;
} catch (...) {
    return failOnException(-1);
}

int ConfigRestore::taskUGConflictList(const char* id, BRIKSZLIST* services, int overwrite, bool user, bool group,
                                      bool share, Json::Value& out, int& max, ErrorCode& err) try {
    err = kFailed;
    if (!checkArgument(id, "__null != szId")) {
        return -1;
    }
    if (share) {
        out["share"] = Json::nullValue;
    }
    const TaskBackup backup = findBackupToCheck(id);
    if (backup.error) {
        err = backup.error;
        return -1;
    }
    if (const int excess = checkLimits(backup, services, max); excess != 0) {
        return excess;
    }
    Conflicts found;
    const bool isListed = listConflicts(backup, services, overwrite, share, found);
    if (share) {
        out["share"] = found.shares;
    }
    if (!isListed) {
        return -1;
    }
    if (user) {
        FromUGHashToJson(found.users, out["user"]);
    }
    if (group) {
        FromUGHashToJson(found.groups, out["group"]);
    }
    err = kOk;
    return 0;
} catch (...) {
    return failOnException(-1);
}

ErrorCode ConfigRestore::taskStart(const char* id, const char* user, BRIKSZLIST* services, BRIKSZLIST* shares,
                                   bool neverRenameShare, bool overwrite, bool fast) try {
    if (!checkArgument(id, "__null != szId") || !checkArgument(user, "NULL != szUser")) {
        return kFailed;
    }
    // From here to the end no other call creates, starts or removes the task, from whatever process.
    Answer<TaskLock> taskLock = TaskLock::take(id);
    if (!taskLock.isFound()) {
        if (taskLock.isAbsent()) {
            LOG_ERROR("Task [%s] is being created, started or removed by another call, so this start is refused", id);
        }
        return kFailed;
    }
    TaskLock heldTask = *std::move(taskLock);
    if (!findTask(id)) {
        static_cast<void>(heldTask.removeWithTask());
        return kFailed;
    }
    RestoreStatus task(id);
    // Held until the restore is over, its import step included; the kernel lets go however this process ends.
    const RunLock::Taken lock = RunLock::forRestore();
    if (!lock.isFound()) {
        return refuse(task, id, lock);
    }
    putRightDeadRuns(id);
    const TaskBackup backup = backupOf(task, id);
    clearResult(task);
    // A backup that cannot be started changes nothing, and nothing says that a restore began.
    if (const ErrorCode error = backup.error ? backup.error : checkNames(backup, services)) {
        task.failedSet();
        task.finish(false);
        return error;
    }
    if (const ErrorCode error = backup.format == Format::Database ? checkDatabase(backup.folder) : kOk) {
        if (error == kUnknownFormat) {
            task.errSet(RestoreStatus::kUnusableBackup, true);
        }
        task.failedSet();
        task.finish(false);
        return kFailed;
    }
    // Without the record, a death of this restore could leave the system's services stopped.
    if (!noteRestore(id, task.getStringProperty(task_key::kRoot, ""), task.getStringProperty(task_key::kSession, ""))) {
        task.failedSet();
        task.finish(false);
        return kFailed;
    }
    const bool isAnnounced = !itemsOf(services).empty();
    if (isAnnounced) {
        raiseEvent({EventLevel::Notice, kEventRestoreStarted});
    }
    task.setCreatePid(getpid());
    // Until the task has ended: a signal that would end this process stops the import step first.
    const PassSignalsOn passOn;

    ErrorCode error = runRestore(backup, {id, user, services, shares, neverRenameShare, overwrite, fast, *lock});
    if (!endRestore()) {
        error = kFailed;
    }
    if (!error && isAnnounced) {
        raiseEvent({EventLevel::Notice, kEventRestoreDone});
    }

    // The error goes in first, so that no poller sees a finished task that looks like a success.
    task.reload();
    if (error) {
        task.failedSet();
    }
    task.finish(false);
    return error;
} catch (...) {
    return failOnException(kFailed);
}

int ConfigRestore::taskStatusGet(const std::string& id, Json::Value& out) try {
    constexpr int kComplete = 100;
    const TaskPtr task(taskGet(id.c_str()));
    if (!task) {
        LOG_ERROR("get task id[%s] failed", id.c_str());
        return -1;
    }
    out[task_key::kStatus] = task->getStringProperty(task_key::kStatus, "initializing");
    if (out[task_key::kStatus] != "initializing") {
        for (const char* property :
             {task_key::kTotalServiceCount, task_key::kCurrentServiceCount, task_key::kCurrentService}) {
            out[property] = task->getProperty(property);
        }
    }
    out[task_key::kPercentage] = std::min(task->getIntProperty(task_key::kPercentage, 0), kComplete);
    return 1;
} catch (...) {
    return failOnException(-1);
}

}  // namespace QORV::Backup
