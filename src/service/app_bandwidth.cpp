/*
 * Backs up and restores the bandwidth limits of users and groups, one row for each account and
 * protocol. The code is written once and driven by kKinds, which holds what differs between the
 * two kinds of account. The export walks the local accounts, reads the limits for each protocol
 * and stores those that were ever set. The import walks the accounts that the restore brought,
 * finds each one's id here, rebuilds a full set of limits from its rows and applies it. The export
 * stops at the first failure, while the import goes on with the other accounts and reports the
 * failure at the end.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <forward_list>

#include <qorv/bandwidth.h>
#include <qorv/group.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/app_bandwidth.h>

#include "util/answer.h"
#include "util/outcome.h"
#include "util/sqlite.h"
#include "util/stored_number.h"
#include "util/strings.h"

using namespace confbkp;

namespace {

// The import compares these numbers with the protocol_type of stored rows, so changing one would
// cut existing backups off from their limits.
enum Protocol : int { kFileConsole = 1, kWebDav = 2, kFtp = 4, kRsync = 8 };

constexpr Protocol BandwidthProtocolTable[] = {kFileConsole, kWebDav, kFtp, kRsync};

// Limits in this state get no row in the backup.
constexpr int kStateNeverSet = 0;
// The import gives this state to a protocol that has no row. A limit exported in state 0 therefore
// comes back as state 2, not as 0.
constexpr int kStateWithoutRow = 2;

// An account's limits, the last protocol first.
using BandwidthInfo = std::forward_list<QORVAccountBandwidth>;

// Everything that differs between users and groups: the texts for the log, the table, the platform
// calls and the error code that means a missing account. The functions below take a kind and need
// no branch on it.
struct OwnerKind {
    BandwidthOwner owner;
    const char* word;
    const char* nameLabel;
    const char* table;
    int (*enumerate)(BRIKSZLIST** names, int authTypes, const char* domain);
    int (*idOf)(const char* name, unsigned* id);
    BRIKSZLIST* (*restoredNames)(_tag_qorv_confbkp* h);
    const char* (*nameAfterRestore)(_tag_qorv_confbkp* h, const char* backupName);
    int noSuchAccount;
    std::string_view keepsItsLimits;  // An account whose limits the system sets itself.
};

// The lambda fits QORVUserGetUGID, which takes a third argument, to the two arguments of idOf.
constexpr OwnerKind kKinds[] = {
    {BandwidthOwner::User, "user", "UserName", "confbkp_user_bandwidth_table", BRIKUserEnum,
     [](const char* name, unsigned* id) { return QORVUserGetUGID(name, id, nullptr); }, ConfBkpUserNameListGet,
     ConfBkpRestoreUserRenameGet, kErrNoSuchUser},
    {BandwidthOwner::Group, "group", "GroupName", "confbkp_group_bandwidth_table", BRIKGroupEnum, QORVGroupGetGID,
     ConfBkpGroupNameListGet, ConfBkpRestoreGroupRenameGet, kErrNoSuchGroup, "http"},
};

// ---- Export

std::optional<BandwidthInfo> BandwidthInfoGet(const OwnerKind& kind, const char* name) {
    unsigned id = 0;
    if (kind.idOf(name, &id) < 0) {
        LOG_ERROR("Fail to get %s data, %s=[%s]", kind.word, kind.nameLabel, name);
        return std::nullopt;
    }
    BandwidthInfo info;
    for (const Protocol protocol : BandwidthProtocolTable) {
        // The entry is made first and filled in place. As each goes to the front, the list ends as
        // rsync, FTP, WebDAV, file console. On failure the entry that was not filled goes with the
        // whole list.
        if (QORVBandwidthConfGetByID(kind.owner, id, protocol, &info.emplace_front()) < 0) {
            LOG_ERROR("QORVBandwidthConfGetByID failed. %s:[%s] protocol:[%d] ", kind.word, name, protocol);
            return std::nullopt;
        }
    }
    return info;
}

bool insertLimits(_tag_qorv_confbkp* h, const OwnerKind& kind, const char* name, const QORVAccountBandwidth& limits) {
    const auto rate = storedForm;
    // The plan is a fixed array, so the length is bounded in case no terminator is found: at most
    // one character less than the array's size is taken.
    const std::string plan(limits.schedulePlan, strnlen(limits.schedulePlan, sizeof limits.schedulePlan - 1));
    return execute(h, Sql("insert into %s values('%q',%d,%d,%lld,%lld,%lld,%lld,'%q')", kind.table, name,
                          int{limits.protocol}, int{limits.state}, rate(limits.uploadRate), rate(limits.downloadRate),
                          rate(limits.uploadRate2), rate(limits.downloadRate2), plan));
}

bool exportAccounts(_tag_qorv_confbkp* h, const OwnerKind& kind) {
    StringList names;
    // Only local accounts are asked for; domain and LDAP accounts get no rows.
    if (kind.enumerate(names.out(), AUTH_LOCAL, nullptr) < 0) {
        LOG_ERROR("Fail to enum %ss", kind.word);
        return false;
    }
    for (const char* name : names) {
        const auto info = BandwidthInfoGet(kind, name);
        if (!info) {
            LOG_ERROR("GetUserBandwidthInfo fail");
            return false;
        }
        for (const QORVAccountBandwidth& limits : *info) {
            if (limits.state != kStateNeverSet && !insertLimits(h, kind, name, limits)) {
                LOG_ERROR("UserBandwidthInfoInsertDB fail");
                return false;
            }
        }
    }
    return true;
}

// ---- Import

// As strtoull reads it: the leading digits, and a negative number as its 64 bits.
uint64_t rateIn(const char* text, const char* column) {
    // Text that storedUnsigned does not take goes to the signed reader below, and the cast keeps
    // the bits: a signed result of -1 becomes 18446744073709551615.
    if (const auto whole = storedUnsigned(text, column)) {
        return *whole;
    }
    return static_cast<uint64_t>(storedNumber(text, column));
}

bool ParseQueryResult(const Row& row, QORVAccountBandwidth& limits) {
    // These three columns must have a value. The second rates fall back to 0 and the plan to an
    // empty text. Nothing in limits is changed before this check has passed.
    for (const char* column : {"state", "upload_rate", "download_rate"}) {
        if (!row[column]) {
            LOG_ERROR("Got a bad %s!", column);
            return false;
        }
    }
    // The second rates are absent from older backups. The record is packed, so its rates are assigned by name.
    std::array<uint64_t, 4> rates{};
    // The order must match the assignments below, which go by index: rates[2] is uploadRate2.
    constexpr std::array kRateColumns{"upload_rate", "download_rate", "upload_rate2", "download_rate2"};
    for (size_t i = 0; i < rates.size(); ++i) {
        const char* column = kRateColumns[i];
        rates[i] = row[column] ? rateIn(row[column], column) : 0;
    }
    limits.uploadRate = rates[0];
    limits.downloadRate = rates[1];
    limits.uploadRate2 = rates[2];
    limits.downloadRate2 = rates[3];
    limits.state = storedInt(row["state"], "state");
    assignText(limits.schedulePlan, orEmpty(row["schedule_plan"]));
    return true;
}

// Only the first row of the wanted protocol counts, and later duplicates are not looked at. When
// there is none, limits stays as the caller prepared it, and that is a success. A row without a
// protocol fails the account only if it comes before the match.
bool fillFromFirstRow(const Rows& rows, QORVAccountBandwidth& limits) {
    for (const Row& row : rows) {
        if (!row["protocol_type"]) {
            LOG_ERROR("Got a bad protocol_type!");
            return false;
        }
        if (storedInt(row["protocol_type"], "protocol_type") != limits.protocol) {
            continue;
        }
        if (!ParseQueryResult(row, limits)) {
            LOG_ERROR("ParseQueryResult fail");
            return false;
        }
        break;
    }
    return true;
}

// The id of an account here. An account that is not here was not restored. Could not tell, logged.
Answer<unsigned> idHere(const OwnerKind& kind, const char* localName) {
    unsigned id = 0;
    if (kind.idOf(localName, &id) >= 0) {
        return Answer<unsigned>::found(id);
    }
    // The lookup's result is negative both for a missing account and for a real failure; only the
    // error code tells them apart.
    if (BRIKCErrGet() == kind.noSuchAccount) {
        return Answer<unsigned>::absent();
    }
    LOG_ERROR("Fail to get user data, %s=[%s]", kind.nameLabel, localName);
    return Answer<unsigned>::unknown();
}

std::optional<BandwidthInfo> BandwidthQuery(const OwnerKind& kind, _tag_qorv_confbkp* h, const char* backupName,
                                            unsigned id) {
    // One query serves all four protocols, since fillFromFirstRow picks from the same rows each
    // time.
    const auto rows = query(h, Sql("SELECT * FROM '%q' where user_name = '%q';", kind.table, backupName));
    if (!rows) {
        return std::nullopt;
    }
    BandwidthInfo info;
    for (const Protocol protocol : BandwidthProtocolTable) {
        // Every protocol gets an entry, with a row or without, so that the restore also replaces
        // limits that exist only here. A backup with just an FTP row yields four entries: FTP with
        // its stored values, and the other three in state 2.
        info.push_front({.id = id, .state = kStateWithoutRow, .protocol = protocol, .owner = kind.owner});
        if (!fillFromFirstRow(*rows, info.front())) {
            return std::nullopt;
        }
    }
    return info;
}

bool QORVConfbkpBandwidthImportItem(const OwnerKind& kind, _tag_qorv_confbkp* h, const char* backupName,
                                    const char* localName, const Answer<unsigned>& id) {
    // importAccounts has already passed over the absent accounts, so an id that is not found here
    // is one that could not be determined, and the account fails.
    const auto info = id.isFound() ? BandwidthQuery(kind, h, backupName, *id) : std::nullopt;
    if (!info) {
        LOG_ERROR("Query bandwidth fail, %s : %s", kind.word, localName);
        return false;
    }
    // This stops at the first entry that is refused, and entries set before it stay set. Rsync, at
    // the front of the list, is set first.
    if (!std::ranges::all_of(*info, [](const auto& limits) { return QORVBandwidthConfSetByID(&limits) >= 0; })) {
        LOG_ERROR("QORVBandwidthConfSetByID fail");
        LOG_ERROR("UserBandwidthInfoSet fail, %s : %s", kind.word, localName);
        return false;
    }
    return true;
}

// An account that the restore did not bring here (a user restore that was refused, an account that was skipped) has
// no limits to restore. Such accounts are counted in one line, since a refused backup can name very many.
bool importAccounts(_tag_qorv_confbkp* h, const OwnerKind& kind) {
    const auto backupNames = itemsOf(kind.restoredNames(h));
    // A backup without this table, or a restore that brought no accounts of this kind, is a
    // success with nothing to do.
    if (backupNames.empty() || !ConfBkpDBHasTable(h, kind.table)) {
        return true;
    }
    // Without the index, every account costs a walk through the whole table.
    const Sql index("create index if not exists %s_bandwidth_index on %s(user_name);", kind.word, kind.table);
    if (SQLCmdExec(h, index.c_str(), nullptr) != 0) {
        // The index only saves time, so the import goes on without it.
        LOG_ERROR(" create index[%s] failed", index.c_str());
    }
    Outcome outcome;
    int absent = 0;
    for (const char* backupName : backupNames) {
        // The restore may have renamed the account. Its rows are found by the name in the backup,
        // but its id by the name that it has here.
        const char* localName = kind.nameAfterRestore(h, backupName);
        if (localName == kind.keepsItsLimits) {
            continue;
        }
        const Answer<unsigned> id = idHere(kind, localName);
        if (id.isAbsent()) {
            ++absent;
        } else if (!outcome.note(QORVConfbkpBandwidthImportItem(kind, h, backupName, localName, id))) {
            LOG_ERROR("QORVConfbkpBandwidthImportItem() failed, %s=[%s]", kind.word, backupName);
        }
    }
    if (absent > 0) {
        LOG_ERROR("Accounts not on this system, whose %s limits are passed over: %d", kind.word, absent);
    }
    return outcome.succeeded();
}

}  // namespace

int QORVConfbkpBandwidthExport(_tag_qorv_confbkp* h) try {
    if (!h) {
        LOG_ERROR("Bad parameter");
        return -1;
    }
    // Groups are not exported once the users have failed.
    return std::ranges::all_of(kKinds, [h](const OwnerKind& kind) { return exportAccounts(h, kind); }) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpBandwidthImport(_tag_qorv_confbkp* h) try {
    if (!checkArgument(h, "NULL != pConfbkp")) {
        return -1;
    }
    Outcome outcome;
    // Both kinds are tried, so a failure among the users does not cost the groups their limits.
    for (const OwnerKind& kind : kKinds) {
        outcome.note(importAccounts(h, kind));
    }
    return outcome.result();
} catch (...) {
    return failOnException(-1);
}
