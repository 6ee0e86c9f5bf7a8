// What a restore would do to this system's accounts and shared folders. A management program asks through restore.h.
//
// dir is an unpacked backup: of the formats 3 to 5 for "V3" and "V3V4", else of the format that the name ends in.
// Nothing is changed. A record stream that is damaged or holds an unknown record gives -1.
#pragma once

#include <json/value.h>

#include <qorv/strings.h>

#include <qorvconf-backup/api.h>

namespace QORV::Backup {

/// The hashes receive, for each local account that would be renamed, the name that it would bear; shareList receives
/// what ConfbkpShareConflictList gives. A hash that is NULL is not asked for.
QORVCONF_API int QORVConfBkpUGConflictListV3(const char* dir, BRIKSZLIST* services, int overwrite, BRIKSZHASH** users,
                                             BRIKSZHASH** groups, bool share, Json::Value& shareList);
QORVCONF_API int QORVConfBkpUGConflictListV2(const char* dir, int overwrite, BRIKSZHASH** users, BRIKSZHASH** groups,
                                             bool share, Json::Value& shareList);
QORVCONF_API int QORVConfBkpShareConflictListV1(const char* dir, int overwrite, bool share, Json::Value& shareList);

/// 1 when the user would lose that name or the place among the administrators, 0 when not, -1 when it cannot be told.
QORVCONF_API int QORVConfBkpNeedChangeAccountV3(const char* dir, BRIKSZLIST* services, int overwrite, const char* user);
QORVCONF_API int QORVConfBkpNeedChangeAccountV2(const char* dir, int overwrite, const char* user);

inline constexpr int kTooManyUsers = 1;
inline constexpr int kTooManyGroups = 2;

/// 0, one of the two above with this system's limit in max, or -1 when the backup cannot be read. Accounts that
/// cannot be counted pass for few enough.
QORVCONF_API int QORVConfBkpUGLimitCheckV3V4(const char* dir, BRIKSZLIST* services, int& max);
QORVCONF_API int QORVConfBkpUGLimitCheckV2(const char* dir, int& max);
QORVCONF_API int QORVConfBkpUGLimitCheckV1(const char* dir, int& max);

}  // namespace QORV::Backup
