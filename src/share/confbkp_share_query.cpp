/*
 * Reads one share of a backup into a record, with its accounts translated to those of this system.
 * The entry point clears the record and picks the format: a stream is walked up to the wanted
 * name, a database is queried for settings, then privileges, then NFS rules, where the later steps
 * use the name and path that the settings filled in. Both formats pass their privilege lists
 * through dropSystemAccounts. An account without a counterpart here drops out of its list, but a
 * lookup that fails makes the whole query fail.
 */
#include <algorithm>
#include <cstring>

#include <qorv/group.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/record_stream.h>
#include <qorvconf-backup/service/name_map.h>
#include <qorvconf-backup/utility.h>

#include "account/here.h"
#include "account/tables.h"
#include "share/share_record.h"
#include "util/text_limit.h"
#include "util/value_rules.h"

using namespace confbkp;

namespace {

using Record = _tag_qorv_conf_share;
using Rule = NFS_OPTION_EXTEND;

// Used when the backup has no table of privileges by id. Its rows hold names, which still have to
// be translated.
constexpr char kPrivilegeNameTable[] = "confbkp_share_privilege_tb";
// Stands in for EncKeyLen when the row has no such cell.
constexpr int kDefaultKeyLength = 32;

// ---- Privilege lists
//
// An account that does not exist here is left out of a list. Any other trouble fails the folder: a deny list that came
// back shorter would let people in.

const AccountKind& kindOf(bool isGroup) {
    return isGroup ? kGroups : kUsers;
}

// Builds the form used in privilege lists: a group's name follows one kGroupMark, a user's name
// stands alone. The string starts with 1 or 0 copies of the mark.
std::string listEntry(bool isGroup, const char* name) {
    return std::string(isGroup ? 1 : 0, kGroupMark).append(name);
}

// Appends every entry under the name that nameHere gives it: an empty one to leave it out, or nothing to fail.
template <class Lookup>
int mapEntries(BRIKSZLIST* entries, BRIKSZLIST** mapped, Lookup nameHere) {
    for (const char* entry : itemsOf(entries)) {
        // The mark is cut off before the lookup and put back by listEntry, so nameHere sees bare
        // names only.
        const bool isGroup = entry[0] == kGroupMark;
        const std::optional<std::string> name = nameHere(isGroup, isGroup ? entry + 1 : entry);
        if (!name) {
            return -1;
        }
        if (!name->empty() && BRIKCSzListPush(mapped, listEntry(isGroup, name->c_str()).c_str()) < 0) {
            LOG_PLATFORM_ERROR("BRIKCSzListPush() failed");
            return -1;
        }
    }
    return 0;
}

// Translates by mapName, which works from the backup's database. An unknown answer becomes an
// empty optional and fails the list; an account that is not found becomes an empty name and is
// left out.
int ShareUGListMapByDb(_tag_qorv_confbkp* h, BRIKSZLIST* entries, BRIKSZLIST** mapped) {
    return mapEntries(entries, mapped, [h](bool isGroup, const char* backupName) -> std::optional<std::string> {
        const FoundAccount account = mapName(h, kindOf(isGroup), backupName);
        if (account.isUnknown()) {
            return std::nullopt;
        }
        return account.isFound() ? account->name : "";
    });
}

// Translates by the renames of this restore, with one getter for groups and one for users.
int ShareUGListMapByRename(_tag_qorv_confbkp* h, BRIKSZLIST* entries, BRIKSZLIST** mapped) {
    return mapEntries(entries, mapped, [h](bool isGroup, const char* backupName) {
        return (isGroup ? ConfBkpRestoreGroupRenameGet : ConfBkpRestoreUserRenameGet)(h, backupName);
    });
}

// Replaces the list by what BRIKShareGetValidUGList keeps of it. On failure the list stays as it
// was.
bool ShareUGListValidate(char*& list) {
    const CString valid(BRIKShareGetValidUGList(list));
    if (!valid) {
        LOG_PLATFORM_ERROR("BRIKShareGetValidUGList() failed");
        return false;
    }
    assignText(list, valid.get());
    return true;
}

// Turns a list of the backup's names into one of the names that those accounts have here.
bool localizeList(_tag_qorv_confbkp* h, char*& list) {
    // The names must be translated before they are validated, since validation is about accounts
    // of this system and the backup's names may differ from them.
    return ConfbkpStrSepTrans(ConfBkpHasDb(h) ? ShareUGListMapByDb : ShareUGListMapByRename, h, ",", &list) == 0 &&
           ShareUGListValidate(list);
}

// Each account is looked up once a run, however many folders name it.
bool appendAccount(_tag_qorv_confbkp* h, bool isGroup, const char* idText, std::vector<std::string>& entries) {
    // A missing cell and one that is not a number both give no id; the branches below differ only
    // in what they log.
    const auto id = parseNumber<unsigned>(idText);
    if (!id) {
        if (idText) {
            LOG_ERROR("Fail to strtoul() with szId=[%s]", idText);
        } else {
            LOG_ERROR("ConfBkpDBGetValue() failed");
        }
        return false;
    }
    const FoundAccount account = accountsHere(*h).byId(kindOf(isGroup), Origin::Anywhere, *id);
    if (account.isUnknown()) {
        LOG_PLATFORM_ERROR("Failed to look up the account of id [%u]", *id);
        return false;
    }
    // An id without an account here adds nothing, and the function still returns true so that the
    // remaining rows are read.
    if (account.isFound()) {
        entries.push_back(listEntry(isGroup, account->name.c_str()));
    }
    return true;
}

// Users and groups are queried apart because a user id and a group id may be the same number, so
// the id alone does not tell the kind. Users alice and bob and a group staff give alice, bob and
// then the marked staff, joined by commas. The list is replaced only after both passes succeed.
bool QueryRoRwDenyId(_tag_qorv_confbkp* h, const char* shareName, const char* privilege, char*& list) {
    std::vector<std::string> entries;
    for (const bool isGroup : {false, true}) {
        const auto rows =
            query(h, Sql("SELECT id FROM '%q' where share_name = '%q' and privilege = '%q' and user_or_group = '%s';",
                         kPrivilegeIdTable, shareName, privilege, isGroup ? "group" : "user"));
        const auto isAppended = [&](const Row& row) { return appendAccount(h, isGroup, row["id"], entries); };
        if (!rows || !std::ranges::all_of(*rows, isAppended)) {
            return false;
        }
    }
    assignText(list, join(entries, ","));
    return true;
}

// The cells are joined first and translated as one list, so a group's cell has to carry its mark
// already.
bool QueryRoRwDenyName(_tag_qorv_confbkp* h, const char* shareName, const char* privilege, char*& list) {
    const auto rows = query(h, Sql("SELECT * FROM '%q' where share_name = '%q' and privilege = '%q';",
                                   kPrivilegeNameTable, shareName, privilege));
    if (!rows) {
        return false;
    }
    std::vector<std::string> entries;
    for (const Row& row : *rows) {
        if (!row["user"]) {
            LOG_ERROR("ConfBkpDBGetValue() failed");
            return false;
        }
        entries.emplace_back(row["user"]);
    }
    assignText(list, join(entries, ","));
    return localizeList(h, list);
}

// A backup gives the system's own accounts no right; it may still deny them one.
bool dropSystemAccounts(_tag_qorv_confbkp* h, const Record& rec, const Privilege& privilege, char*& list) {
    // The deny list is passed through whole, because dropping an entry from it would widen access.
    if (privilege.list == &Share::denyList) {
        return true;
    }
    const std::string would = std::string("given a right to the folder [") + rec.name + "]";
    std::vector<std::string> kept;
    for (std::string& entry : split(orEmpty(list), ',')) {
        if (entry.empty()) {
            continue;
        }
        const bool isGroup = entry.starts_with(kGroupMark);
        const auto isSystem = accountsHere(*h).isSystem(kindOf(isGroup), entry.substr(isGroup ? 1 : 0), would.c_str());
        // Not knowing whether an account is a system one fails the share. Otherwise only entries
        // that are surely not system accounts are kept: if admin is one and alice is not,
        // "admin,alice" becomes "alice".
        if (isSystem.isUnknown()) {
            return false;
        }
        if (isSystem.isAbsent()) {
            kept.push_back(std::move(entry));
        }
    }
    assignText(list, join(kept, ","));
    return true;
}

bool queryPrivileges(_tag_qorv_confbkp* h, Record& rec) {
    const bool isById = ConfBkpDBHasTable(h, kPrivilegeIdTable);
    const char* index = isById ? " create index if not exists share_privilege_id_index on "
                                 "confbkp_share_privilege_id_tb(share_name, user_or_group);"
                               : " create index if not exists share_privilege_index on "
                                 "confbkp_share_privilege_tb(share_name);";
    // The index only speeds up the queries below, so failing to create it is logged and the share
    // is read all the same.
    if (const int result = SQLCmdExec(h, index, nullptr); result != 0) {
        LOG_ERROR(" create share privilege index fail, err = %d", result);
    }
    for (const Privilege& privilege : kPrivileges) {
        char*& list = rec.*privilege.backupList;
        // The list has to be filled with local names before dropSystemAccounts looks at it, and
        // the || keeps that order.
        if (!(isById ? QueryRoRwDenyId : QueryRoRwDenyName)(h, rec.name, privilege.name, list) ||
            !dropSystemAccounts(h, rec, privilege, list)) {
            LOG_ERROR("%s() failed", privilege.list == &Share::denyList ? "QueryRoRwDenyName" : "funcRoRwDeny");
            return false;
        }
    }
    return true;
}

// ---- Rows

// The columns hold the unsigned form of a platform word.
int wordIn(const Row& row, const char* column, int ifAbsent = 0) {
    // The cast brings back the sign that the unsigned digits hide: a stored 4294967295 becomes -1
    // in a 32-bit int.
    return row[column] ? static_cast<int>(storedNumber(row[column], column)) : ifAbsent;
}

// label is the text for the log; left out, it is null and the column name is logged in its place.
struct RequiredCell {
    const char* column;
    const char* label;
};

// Stops at the first missing cell and logs that one only.
bool hasCells(const Row& row, std::initializer_list<RequiredCell> cells) {
    const auto* missing = std::ranges::find_if(cells, [&](const RequiredCell& cell) { return !row[cell.column]; });
    if (missing != cells.end()) {
        LOG_ERROR("Got a bad %s!", missing->label ? missing->label : missing->column);
    }
    return missing == cells.end();
}

// Every required cell is checked before the first is copied, so a bad row leaves rec untouched.
// The columns after fType are not required: EncKeyLen falls back to 32, acl_archive to 0, and a
// missing acl leaves rec.acl as it was.
bool readSettings(const Row& row, Record& rec) {
    if (!hasCells(row, {{"share_name", "share name"},
                        {"description", "share description"},
                        {"path", "share path"},
                        {"notHideShare", "isHideShare seeting"},
                        {"ShareStatus", "share status"},
                        {"FTPPrivilege", "share FTPPrivilege"},
                        {"fType", "share fType"}})) {
        return false;
    }
    assignText(rec.name, row["share_name"]);
    assignText(rec.description, row["description"]);
    assignText(rec.path, row["path"]);
    rec.notHideShare = wordIn(row, "notHideShare");
    rec.ShareStatus = wordIn(row, "ShareStatus");
    rec.FTPPrivilege = wordIn(row, "FTPPrivilege");
    rec.fType = wordIn(row, "fType");
    rec.EncKeyLen = wordIn(row, "EncKeyLen", kDefaultKeyLength);
    rec.acl_archive = wordIn(row, "acl_archive");
    if (row["acl"]) {
        assignText(rec.acl, row["acl"]);
    }
    rec.acl_size = storedInt(row["acl_size"], "acl_size");
    rec.quota = storedNumber(row["quota"], "quota");
    rec.adv_setting = storedNumber(row["adv_setting"], "adv_setting");
    return true;
}

// Puts the rule at the head of the chain, so rows A, B and C end up as C, B, A. False fails the
// share, while a rule that is merely left out returns true. A row without a sys cell gets sys 1;
// the other optional flags fall back to 0.
bool prependRule(const Row& row, NFS_RULE_EXTEND& rules) {
    // A host cut short would be another host, or a wider range.
    if (!hasCells(row, {{"host"}, {"privilege"}, {"root_squash"}, {"sync"}}) ||
        !fitsLimit(row["host"], sizeof Rule::host - 1, "host of an NFS rule")) {
        return false;
    }
    // One rule of a list: one whose host would add to its line in the exports file is left out, as a right is.
    if (!isValueOf(ValueKind::HostPattern, row["host"], "host of an NFS rule")) {
        return true;
    }
    auto* rule = static_cast<Rule*>(std::calloc(1, sizeof(Rule)));
    if (!rule) {
        LOG_ERROR("Failed to allocate NFS_OPTION_EXTEND memory!");
        return false;
    }
    *rule = {.privilege = wordIn(row, "privilege"),
             .root_squash = wordIn(row, "root_squash"),
             .sync = wordIn(row, "sync"),
             .insecure = wordIn(row, "insecure"),
             .krb5 = wordIn(row, "krb5"),
             .krb5i = wordIn(row, "krb5i"),
             .krb5p = wordIn(row, "krb5p"),
             .sys = wordIn(row, "sys", 1),
             .next = std::exchange(rules.first, rule)};
    // The host is copied after the assignment above, which resets every member it does not name
    // and would wipe it.
    assignText(rule->host, row["host"]);
    return true;
}

bool queryNfsRules(_tag_qorv_confbkp* h, Record& rec) {
    const auto rows = query(h, Sql("SELECT * FROM '%q' where share_path = '%q';", kNfsRuleTable, rec.path));
    // A query without rows succeeds and leaves nfsRules null; only a failed query gives false.
    if (!rows || rows->empty()) {
        return rows.has_value();
    }
    // The container is attached to rec before it is filled, so rules read before a failure still
    // belong to the record.
    rec.nfsRules = static_cast<NFS_RULE_EXTEND*>(std::calloc(1, sizeof(NFS_RULE_EXTEND)));
    if (!rec.nfsRules) {
        LOG_ERROR("Failed to allocate NFSRule memory!");
        return false;
    }
    assignText(rec.nfsRules->path, rec.path);
    return std::ranges::all_of(*rows, [&](const Row& row) { return prependRule(row, *rec.nfsRules); });
}

// ---- The two families of format

bool queryDatabase(_tag_qorv_confbkp* h, const char* name, Record& rec) {
    const auto rows = query(h, Sql("SELECT * FROM '%q' where share_name = '%q';", kShareTable, name));
    // Exactly one row must match; none or several fail the query. The order of the chain is fixed:
    // queryPrivileges needs rec.name and queryNfsRules needs rec.path, both set by readSettings.
    return rows && rows->size() == 1 && readSettings(rows->front(), rec) && queryPrivileges(h, rec) &&
           queryNfsRules(h, rec);
}

bool queryStream(_tag_qorv_confbkp* h, const char* name, Record& rec) {
    const auto isWanted = [&] { return rec.name && std::strcmp(rec.name, name) == 0; };
    const auto isLocalized = [&](const Privilege& privilege) {
        return localizeList(h, rec.*privilege.backupList) &&
               dropSystemAccounts(h, rec, privilege, rec.*privilege.backupList);
    };
    // The walk can also end without a match, so isWanted is asked again to see whether rec really
    // holds the wanted share. Only then are its lists translated, once for each privilege.
    if (walkStreamShares(h, rec, isWanted) && isWanted() && std::ranges::all_of(kPrivileges, isLocalized)) {
        return true;
    }
    // rec may hold another share or lists translated in part, so it is cleared before the failure
    // is reported.
    resetRecord(rec);
    return false;
}

}  // namespace

int QORVConfbkpShareQuery(_tag_qorv_confbkp* h, const char* name, _tag_qorv_conf_share* out) try {
    if (!checkParameters(h && name && out)) {
        return -1;
    }
    // Clearing first keeps values of an earlier share from showing through where a cell is
    // missing. After a failed database query out may hold part of a record, so its content counts
    // only when 0 is returned.
    resetRecord(*out);
    return (ConfBkpV1fdGet(h) >= 0 ? queryStream : queryDatabase)(h, name, *out) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
