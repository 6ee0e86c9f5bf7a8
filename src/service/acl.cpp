/*
 * Carries the system's limit on ACL entries through a backup as a single row of the config table.
 * The export writes the limit in force. The import gets the stored one through storedMaxCount and
 * sets it here only when it differs. Both entry points turn an exception into -1.
 */
#include <qorv/acl.h>

#include <qorvconf-backup/service/acl.h>

#include "settings/settings_record.h"
#include "util/sqlite.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr char kMaxCountKey[] = "ACL_max_count";

// 0 when the backup states none.
std::optional<int> storedMaxCount(_tag_qorv_confbkp* h) {
    // In LIKE an underscore matches any one character and the pattern covers a whole family of
    // keys, so other rows can come back too; the exact comparison in the loop picks the one that
    // counts.
    const Sql sql("select * from '%q' where key like '%q';", kConfigTable, "ACL_%");
    const auto rows = tryQuery(h, sql);
    if (!rows) {
        LOG_ERROR("failed to query database, cmd: \"%s\"", sql.c_str());
        return std::nullopt;
    }
    int count = 0;
    int number = 0;
    for (const Row& row : *rows) {
        const char* key = row["key"];
        const char* value = row["value"];
        ++number;
        // One incomplete row among the matches fails the whole read, even when it is not the row
        // of the limit.
        if (!key || !value) {
            LOG_ERROR("invalid key-pair ([%d] %s:%s) from cmd: \"%s\"", number, key ? key : "(null)",
                      value ? kHidden : "(null)", sql.c_str());
            return std::nullopt;
        }
        if (std::string_view(key) == kMaxCountKey) {
            // If the key occurs twice, the last row wins.
            count = storedInt(value, kMaxCountKey);
        }
    }
    if (count < 0) {
        LOG_ERROR("invalid count (%d) from cmd: \"%s\"", count, sql.c_str());
        return std::nullopt;
    }
    return count;
}

}  // namespace

int QORVConfbkpAclExport(_tag_qorv_confbkp* h) try {
    if (!h) {
        LOG_ERROR("Bad parameter");
        return -1;
    }
    const Sql insert("insert into %q values('%q', %d)", kConfigTable, kMaxCountKey, QORVACLGetMaxACECount());
    if (SQLCmdExec(h, insert.c_str(), nullptr) != 0) {
        LOG_ERROR("command execution failed. (\"%s\")", insert.c_str());
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpAclImport(_tag_qorv_confbkp* h) try {
    if (!h) {
        LOG_ERROR("Bad parameter");
        return -1;
    }
    const auto count = storedMaxCount(h);
    if (!count) {
        return -1;
    }
    // A count of 0 means that the backup states no limit, so this system keeps its own.
    if (*count != 0 && *count != QORVACLGetMaxACECount() && QORVACLSetMaxACECount(*count) < 0) {
        LOG_ERROR("failed to set max acl count [qorverr: %d]", BRIKCErrGet());
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

}  // namespace QORV::Backup
