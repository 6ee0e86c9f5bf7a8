// The import drivers and the checks they run first. A management program reaches them through restore.h.
//
// path is an unpacked backup. Progress and failures are recorded in the task (see restore_status.h). One failed
// service makes the result -1, after all the others were restored.
#pragma once

#include <qorv/strings.h>

#include <qorvconf-backup/restore_status.h>

namespace QORV::Backup {

/// Restores from the formats 3 to 5, all but the directory services. shares may be NULL.
QORVCONF_API int QORVConfBkpImportV3(const char* tmpBkpPath, BRIKSZLIST* pServiceList, BRIKSZLIST* shares,
                                     bool neverRenameShare, bool overwrite, const char* szOpUserName, bool fast,
                                     const char* szTaskId);

/// Restores the workgroup, domain and LDAP settings when they are chosen, once the checks that QORVConfBkpImportV3
/// runs have passed. -1 when the backup cannot be opened or the checks refuse it; a setting that fails is recorded in
/// the task and leaves the result 0.
QORVCONF_API int QORVConfBkpImportDomainLdap(const char* path, BRIKSZLIST* services, const char* taskId);

/// Restores from the formats 1 and 2. accounts stands for users, groups, their quotas and privileges; shareService
/// for every shared folder.
QORVCONF_API int QORVConfBkpImportV1V2(const char* path, bool accounts, BRIKSZLIST* shares, bool shareService,
                                       bool neverRenameShare, bool overwrite, const char* opUser, bool fast,
                                       const char* taskId);

/// 0 to 3 for the records of users, groups, shared folders and user quotas; -1 for any other id.
QORVCONF_API int QORVSysbkpIGetIdx(long id);

/// -1 when a chosen service would open a port that another service holds here, or when that cannot be checked: the
/// task's "err_code" is then 3, or 2 when the backup's ports cannot be read.
QORVCONF_API int ConfbkpIsPortConflict(_tag_qorv_confbkp* h, RestoreStatus& status);

/// -1, with the task's "err_code" 2, when the backup gives the administrator's uid to another name than "admin", or
/// when its user or group table cannot be read, names an account or an id twice, or holds an id that is not a 32-bit
/// unsigned number.
QORVCONF_API int ConfbkpUserCheck(_tag_qorv_confbkp* h, RestoreStatus& status);

}  // namespace QORV::Backup
