#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>

#include <qorv/process.h>
#include <qorv/share.h>
#include <qorv/user.h>

#include <qorvconf-backup/auto_backup_error.h>
#include <qorvconf-backup/import.h>
#include <qorvconf-backup/record_stream.h>
#include <qorvconf-backup/restore_status.h>
#include <qorvconf-backup/routine.h>
#include <qorvconf-backup/service/acl.h>
#include <qorvconf-backup/service/app_privilege.h>
#include <qorvconf-backup/service/group.h>
#include <qorvconf-backup/service/quota.h>
#include <qorvconf-backup/service/share.h>
#include <qorvconf-backup/service/user.h>
#include <qorvconf-backup/utility.h>

#include "confbkp_handle.h"
#include "confbkp_routine.h"
#include "confbkp_task_keys.h"
#include "run/record.h"
#include "run/run_lock.h"
#include "run/signals.h"
#include "util/features.h"
#include "util/file.h"
#include "util/outcome.h"
#include "util/record_walk.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

using Routine = _tag_qorv_conf_exp_func_pair_;

// The order of import. Accounts come first, because nearly all else names them, and the network comes late, because
// its import can cut the user off.
// clang-format off
constexpr const char* kAccountRoutines[] = {"passwdexpiry", "user", "group"};
constexpr const char* kRoutinesBeforeShares[] = {"app_privilege", "app_bandwidth"};
constexpr const char* kRoutinesAfterShares[] = {
    "volume_quota", "homeservice", "cifs", "nfs", "afp", "ftp", "netbkp", "file_svc_adv", "passwdstrength", "snmp",
    "scheduler", "region", "update", "notification", "autoblock", "smartblock", "www_setting", "https_compression",
    "connectivity", "external_access", "reverse_proxy", "access_control_profile", "s2s", "security", "tls_profile",
    "hvn_login_style", "terminal", "hopbridge", "ddns", "network_interface", "firewall", "dos", "tc",
    "network_general", "router_conf", "static_route",
};
// clang-format on

struct RecordKind {
    long id;
    const char* description;
    ConfbkpImportFn import;  // NULL for the shared folders, which have a step of their own.
    const char* routine;     // Under whose name and label the status shows it.
};

constexpr RecordKind kRecordKinds[] = {
    {kRecordUsers, "user_desc", QORVSysbkpUserImport, "user"},
    {kRecordGroups, "group_desc", QORVSysbkpGroupImport, "group"},
    {kRecordShares, "share_desc", nullptr, "share"},
    {kRecordUserQuotas, "user_quota_desc", QORVSysbkpUserQuotaImport, "volume_quota"},
};

struct ShareChoice {
    bool isEmpty() const { return !all && itemsOf(names).empty(); }

    bool all;
    BRIKSZLIST* names;
    bool neverRename;
};

// One run of a driver.
struct Restore {
    explicit Restore(const char* taskId) : status(taskId) {}

    void begin(const Routine& routine) {
        status.currentServiceSet(routine.name, routine.label);
        lastBegun = &routine;
    }

    void succeed(const Routine& routine) { status.restoredServiceSet(routine.name, routine.label); }

    void fail(const Routine& routine) {
        services.fail();
        status.failedServiceSet(routine.name, routine.label);
    }

    Handle h;
    RestoreStatus status;
    std::list<std::string> restoredShares;
    Outcome services;  // Kept here too: the task store does not say when it loses a write.
    const Routine* lastBegun = nullptr;
    bool areServicesLeftStopped = false;
};

bool ConfBkpOpUserSet(_tag_qorv_confbkp& h, const char* name) {
    Owned<QORVUSER, QORVUserFree> user;
    if (QORVUserGet(orEmpty(name), outPtr(user)) < 0) {
        LOG_PLATFORM_ERROR("QORVUserGet() failed, name=[%s]", orEmpty(name));
        return false;
    }
    h.szOpUserName = name;
    h.opUid = user->uid;
    return true;
}

bool openDatabaseBackup(Restore& restore, const char* path, BRIKSZLIST* services, bool overwrite) {
    restore.h.reset(ConfBkpAllocV3(path, services, overwrite));
    if (!restore.h) {
        LOG_ERROR("ConfBkpAllocV3() failed");
    }
    return restore.h != nullptr;
}

bool openStreamBackup(Restore& restore, const char* path, bool overwrite) {
    if (!path) {
        LOG_ERROR("parameter error");
        return false;
    }
    restore.h.reset(ConfBkpAllocV1V2(path, overwrite));
    if (!restore.h) {
        restore.status.errSet(RestoreStatus::kUnusableBackup, false);
        LOG_ERROR("ConfBkpAllocV1V2() failed");
    }
    return restore.h != nullptr;
}

bool passesPortCheck(Restore& restore) {
    if (ConfbkpIsPortConflict(restore.h.get(), restore.status) < 0) {
        LOG_ERROR("ConfbkpIsPortConflict() failed");
        return false;
    }
    return true;
}

bool passesUserCheck(Restore& restore) {
    if (ConfbkpUserCheck(restore.h.get(), restore.status) < 0) {
        LOG_ERROR("QORVConfbkpUserCheck() failed");
        return false;
    }
    return true;
}

// The checks that can refuse a backup of the formats 3 to 5. Nothing may change before they have passed.
bool passesChecks(Restore& restore) {
    return passesPortCheck(restore) && passesUserCheck(restore);
}

// The task's caller runs the checks itself when it restores the directory settings first. They then run only there:
// checks that passed once and failed a moment later would refuse a backup that had already changed something.

bool passesChecksOnce(Restore& restore) {
    return restore.status.getProperty(task_key::kChecksPassed).asBool() || passesChecks(restore);
}

// Once the services are stopped they are started again, however the imports end.
template <class Imports>
bool withServicesStopped(Restore& restore, bool fast, Imports imports) {
    if (fast) {
        return imports();
    }
    restore.status.statusSet("stopping_system_service");
    if (!ConfbkpStopAllServices()) {
        return false;
    }
    bool isImported = false;
    try {
        isImported = imports();
        if (isImported) {
            restore.status.statusSet("starting_system_service");
        }
    } catch (...) {
        logException();
    }
    if (!ConfbkpStartAllServices()) {
        restore.areServicesLeftStopped = true;
        return false;
    }
    return isImported;
}

// The routine when it is chosen and has an import; NULL when its import is passed over.
const Routine* chosenRoutine(const Restore& restore, const char* name) {
    const Routine* routine = ConfbkpOPGet(name);
    return routine && routine->importFn && ConfBkpIsRstService(restore.h.get(), name) ? routine : nullptr;
}

void reportFailure(Restore& restore, const Routine& routine) {
    if (routine.logId != 0) {
        raiseEvent({EventLevel::Error, routine.logId});
    }
    restore.fail(routine);
}

// What keeps a chosen service from its import: the restore did not do it, so it fails. A stop that the administrator
// asked for raises no event of the service.
enum class KeptBy { Stop, UnknownSupport, StoppedServices };

void keepFromImport(Restore& restore, const Routine& routine, KeptBy reason) {
    static constexpr const char* kReasons[] = {"the restore was asked to stop",
                                               "whether this system offers it could not be told",
                                               "the services of this system did not start again"};
    LOG_ERROR("Fail to import [%s]: %s", routine.name, kReasons[static_cast<int>(reason)]);
    if (reason == KeptBy::Stop) {
        restore.fail(routine);
    } else {
        reportFailure(restore, routine);
    }
}

// The routine when its import is to run now; NULL when it is passed over, or is kept from it and failed.
const Routine* routineToImport(Restore& restore, const char* name) {
    const Routine* routine = chosenRoutine(restore, name);
    const Answer<> support = routine ? routineSupport(routine) : Answer<>::absent();
    if (support.isAbsent()) {
        return nullptr;
    }
    if (support.isUnknown() || isStopAsked()) {
        keepFromImport(restore, *routine, support.isUnknown() ? KeptBy::UnknownSupport : KeptBy::Stop);
        return nullptr;
    }
    return routine;
}

// True when the routine's import ran.
bool ConfbkpServiceImport(Restore& restore, const char* name) {
    const Routine* routine = routineToImport(restore, name);
    if (!routine) {
        return false;
    }
    restore.begin(*routine);
    if (routine->importFn(restore.h.get()) != 0) {
        LOG_ERROR("Fail to import [%s]", name);
        reportFailure(restore, *routine);
    } else {
        restore.succeed(*routine);
    }
    return true;
}

void importRoutines(Restore& restore, std::span<const char* const> names) {
    for (const char* name : names) {
        ConfbkpServiceImport(restore, name);
    }
}

void importShares(Restore& restore, const ShareChoice& shares, const char* failureMessage) {
    if (shares.isEmpty()) {
        return;
    }
    const Routine& routine = *ConfbkpOPGet("share");
    if (isStopAsked()) {
        keepFromImport(restore, routine, KeptBy::Stop);
        return;
    }
    LOG_TRACE("CONFBKP_SHARE IMPORT!");
    restore.begin(routine);
    if (QORVConfbkpShareImport(restore.h.get(), shares.names, shares.all, shares.neverRename, restore.restoredShares) !=
        0) {
        LOG_ERROR("%s", failureMessage);
        reportFailure(restore, routine);
    } else {
        restore.succeed(routine);
    }
}

// Restored whatever was chosen. It has no service of its own to name, so the routine that exports it stands for it.
void importAclSetting(Restore& restore) {
    const Routine& routine = *ConfbkpOPGet("acl");
    if (isStopAsked()) {
        keepFromImport(restore, routine, KeptBy::Stop);
    } else if (QORVConfbkpAclImport(restore.h.get()) < 0) {
        LOG_ERROR("failed to import acl settings");
        reportFailure(restore, routine);
    }
}

// The hybrid cloud share is restored by its package, which runs only once the services have started again: where
// they did not, it is failed too.
void importHybridShare(Restore& restore, bool haveServicesStarted, bool servicesWereStopped) {
    const Routine* routine = chosenRoutine(restore, "z9share");
    if (!routine) {
        return;
    }
    if (!haveServicesStarted && !isStopAsked()) {
        keepFromImport(restore, *routine, KeptBy::StoppedServices);
        return;
    }
    const Answer<> isRunning = isStopAsked() ? Answer<>::found() : isHybridShareRunning();
    if (isRunning.isUnknown()) {
        LOG_ERROR("Fail to import [%s]", routine->name);
        reportFailure(restore, *routine);
        return;
    }
    // The last record of a restore tells that the services were started.
    if (isRunning.isFound() && ConfbkpServiceImport(restore, routine->name) && servicesWereStopped) {
        restore.status.statusSet("starting_system_service");
    }
}

void ConfbkpImportAll(Restore& restore, const ShareChoice& shares) {
    importRoutines(restore, kAccountRoutines);
    importAclSetting(restore);
    importRoutines(restore, kRoutinesBeforeShares);
    importShares(restore, shares, "Failed to QORVConfbkpShareImport!");
    importRoutines(restore, kRoutinesAfterShares);
}

void importAccountRecord(Restore& restore, const RecordKind& kind) {
    const Routine& routine = *ConfbkpOPGet(kind.routine);
    restore.begin(routine);
    if (kind.import(restore.h.get()) < 0) {
        LOG_ERROR("Failed to restore %s", kind.description);
        restore.fail(routine);
    } else {
        restore.succeed(routine);
    }
}

bool importOldPrivileges(Restore& restore) {
    const Routine& routine = *ConfbkpOPGet("app_privilege");
    restore.begin(routine);
    if (QORVConfbkpAppPrivilegeImportV1V2(restore.h.get()) < 0) {
        LOG_ERROR("QORVConfbkpAppPrivilegeImportV1V2() failed");
        restore.fail(routine);
        return false;
    }
    restore.succeed(routine);
    return true;
}

bool ConfbkpImportV1V2Records(Restore& restore, bool accounts, const ShareChoice& shares) {
    const int result = walkRecords(restore.h.get(), [&](long id) {
        const int index = QORVSysbkpIGetIdx(id);
        if (index < 0) {
            LOG_ERROR("unknown command [%ld]", id);
            return -1;
        }
        const RecordKind& kind = kRecordKinds[index];
        if (id == kRecordShares) {
            importShares(restore, shares, "QORVConfbkpShareImport() failed!");
        } else if (accounts) {
            importAccountRecord(restore, kind);
        }
        LOG_TRACE("Restore [%s] successfully!!", kind.description);
        return 0;
    });
    if (result < 0) {
        restore.status.errSet(RestoreStatus::kUnusableBackup, false);
        return false;
    }
    return !accounts || importOldPrivileges(restore);
}

// True when the photo package has taken the share, or has no hook to run. A hook that is not the system's own is not
// run, and then the share is not what the package expects.
bool runPhotoHook() {
    constexpr char kHook[] = "/var/packages/Pixelarchive/target/bin/qorvphoto_acl";
    if (access(kHook, X_OK) != 0) {
        return true;
    }
    struct stat hook {};
    if (lstat(kHook, &hook) != 0) {
        LOG_ERROR("failed to lstat[%s]", kHook);
    } else if (hook.st_uid != 0) {
        LOG_ERROR("Invalid binary owner[%d], path[%s]", hook.st_uid, kHook);
    } else if (BRIKCExec(kHook, "--share_set_post", nullptr, nullptr, nullptr) != 0) {
        LOG_ERROR("failed to run[%s --share_set_post]", kHook);
    } else {
        return true;
    }
    return false;
}

bool ConfbkpPhotoAclPost(const std::list<std::string>& restoredShares) {
    Outcome outcome;
    for (const std::string& name : restoredShares) {
        char upper[kShareNameSize + 1] = "";
        if (BRIKCUnicodeUTF8StrUpper(name.c_str(), upper, sizeof upper) < 0) {
            LOG_ERROR("BRIKCUnicodeUTF8StrUpper() failed, [%s]!", name.c_str());
            outcome.fail();
        } else if (std::string_view(upper) == "PHOTO") {
            outcome.note(runPhotoHook());
        }
    }
    return outcome.succeeded();
}

// What a stop or a failed start leaves is told in the task, for its caller to say.
void noteHowItEnded(Restore& restore) {
    if (restore.areServicesLeftStopped) {
        restore.status.setProperty(task_key::kServicesLeftStopped, true);
    }
    if (const int signal = stopSignal(); signal != 0) {
        restore.status.setProperty(task_key::kStopSignal, signal);
        Json::Value after;  // null: before the first service
        if (restore.lastBegun) {
            after["id"] = restore.lastBegun->name;
            after["text"] = orEmpty(restore.lastBegun->label);
        }
        restore.status.setProperty(task_key::kStoppedAfter, after);
    }
}

// A service that failed before this run, as the directory services may have, fails it too.
int conclude(Restore& restore, bool hasRunThrough) {
    restore.h.reset();
    noteHowItEnded(restore);
    const auto hasFailed = [&] {
        return !hasRunThrough || !restore.services.succeeded() || !restore.status.isServiceOK();
    };
    if (!hasFailed() && !ConfbkpPhotoAclPost(restore.restoredShares)) {
        reportFailure(restore, *ConfbkpOPGet("share"));
    }
    if (hasFailed()) {
        restore.status.failedSet();
        return -1;
    }
    LOG_TRACE("QORVConfbkpImport Success");
    return 0;
}

}  // namespace

int QORVConfBkpImportV3(const char* tmpBkpPath, BRIKSZLIST* pServiceList, BRIKSZLIST* shares, bool neverRenameShare,
                        bool overwrite, const char* szOpUserName, bool fast, const char* szTaskId) try {
    if (!checkArgument(tmpBkpPath, "__null != tmpBkpPath") || !checkArgument(pServiceList, "__null != pServiceList") ||
        !checkArgument(szOpUserName, "__null != szOpUserName") || !checkArgument(szTaskId, "NULL != szTaskId")) {
        return -1;
    }
    // Handed down by the task that runs this step, so that no other run comes in between.
    const RunLock::Taken lock = RunLock::forRestoreStep();
    if (!lock.isFound()) {
        RestoreStatus(szTaskId).errSet(restoreRefusal(lock), false);
        return -1;
    }
    const StopOnSignals stopAtBoundary;
    const ImportStepMark mark;
    Restore restore(szTaskId);
    if (!mark || !openDatabaseBackup(restore, tmpBkpPath, pServiceList, overwrite) ||
        !ConfBkpOpUserSet(*restore.h, szOpUserName) || !passesChecksOnce(restore) ||
        !OR_LOG(!isStopAsked(), "The restore was asked to stop before it began")) {
        return conclude(restore, false);
    }
    bool haveImportsRun = false;
    const bool hasRunThrough = withServicesStopped(restore, fast, [&] {
        haveImportsRun = true;
        ConfbkpImportAll(restore, {ConfBkpIsRstService(restore.h.get(), "share"), shares, neverRenameShare});
        return OR_LOG(!isStopAsked(), "The restore was asked to stop, so it ends before its other services");
    });
    // After a stop that failed nothing is imported, this service no more than the others.
    if (haveImportsRun) {
        importHybridShare(restore, !restore.areServicesLeftStopped, !fast);
    }
    return conclude(restore, hasRunThrough && !isStopAsked());
} catch (...) {
    return failOnException(-1);
}

int QORVConfBkpImportDomainLdap(const char* path, BRIKSZLIST* services, const char* taskId) try {
    if (!checkArgument(taskId, "NULL != szTaskId")) {
        return -1;
    }
    Restore restore(taskId);
    if (!openDatabaseBackup(restore, path, services, false)) {
        return -1;
    }
    // These settings change before the import step runs its checks, so the same checks must pass here first.
    const Answer<> hasDirectories = supportsDomainAndLdap();
    if (hasDirectories.isUnknown()) {
        for (const char* name : {"workgroup_domain_ldap", "workgroup"}) {
            if (const Routine* chosen = chosenRoutine(restore, name)) {
                keepFromImport(restore, *chosen, KeptBy::UnknownSupport);
            }
        }
        return 0;
    }
    const char* routine = hasDirectories.isFound() ? "workgroup_domain_ldap" : "workgroup";
    if (!chosenRoutine(restore, routine)) {
        return 0;
    }
    if (!passesChecks(restore)) {
        return -1;
    }
    restore.status.setProperty(task_key::kChecksPassed, true);
    ConfbkpServiceImport(restore, routine);
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfBkpImportV1V2(const char* path, bool accounts, BRIKSZLIST* shares, bool shareService, bool neverRenameShare,
                          bool overwrite, const char* opUser, bool fast, const char* taskId) try {
    if (!checkArgument(taskId, "NULL != szTaskId")) {
        return -1;
    }
    Restore restore(taskId);
    if (!openStreamBackup(restore, path, overwrite) || !ConfBkpOpUserSet(*restore.h, opUser) ||
        !passesUserCheck(restore)) {
        return conclude(restore, false);
    }
    const bool hasRunThrough = withServicesStopped(restore, fast, [&] {
        return ConfbkpImportV1V2Records(restore, accounts, {shareService, shares, neverRenameShare});
    });
    return conclude(restore, hasRunThrough);
} catch (...) {
    return failOnException(-1);
}

int QORVSysbkpIGetIdx(long id) {
    const auto* kind = std::ranges::find(kRecordKinds, id, &RecordKind::id);
    if (kind == std::end(kRecordKinds)) {
        LOG_ERROR("unknown id [%ld]", id);
        return -1;
    }
    return static_cast<int>(kind - kRecordKinds);
}

}  // namespace QORV::Backup

AutoBackupError restoreErrToAutoBkpErr(QORV::Backup::ConfigRestore::ErrorCode code) {
    using QORV::Backup::ConfigRestore;
    return code >= ConfigRestore::kExpired && code <= ConfigRestore::kOk ? static_cast<AutoBackupError>(-code)
                                                                         : kAutoBackupFailed;
}
