#include <algorithm>
#include <array>
#include <cstring>
#include <forward_list>

#include <qorv/bandwidth.h>
#include <qorv/group.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/app_bandwidth.h>

#include "util/sqlite.h"
#include "util/strings.h"

using namespace confbkp;

namespace {

enum Protocol : int { kFileConsole = 1, kWebDav = 2, kFtp = 4, kRsync = 8 };

constexpr Protocol BandwidthProtocolTable[] = {kFileConsole, kWebDav, kFtp, kRsync};

constexpr int kStateNeverSet = 0;
constexpr int kStateWithoutRow = 2;

// An account's limits, the last protocol first.
using BandwidthInfo = std::forward_list<QORVAccountBandwidth>;

struct OwnerKind {
    BandwidthOwner owner;
    const char* word;
    const char* nameLabel;
    const char* table;
    int (*enumerate)(BRIKSZLIST** names, int authTypes, const char* domain);
    int (*idOf)(const char* name, unsigned* id);
    BRIKSZLIST* (*restoredNames)(_tag_qorv_confbkp* h);
    const char* (*nameAfterRestore)(_tag_qorv_confbkp* h, const char* backupName);
    std::string_view keepsItsLimits;  // An account whose limits the system sets itself.
};

constexpr OwnerKind kKinds[] = {
    {BandwidthOwner::User, "user", "UserName", "confbkp_user_bandwidth_table", BRIKUserEnum,
     [](const char* name, unsigned* id) { return QORVUserGetUGID(name, id, nullptr); }, ConfBkpUserNameListGet,
     ConfBkpRestoreUserRenameGet},
    {BandwidthOwner::Group, "group", "GroupName", "confbkp_group_bandwidth_table", BRIKGroupEnum, QORVGroupGetGID,
     ConfBkpGroupNameListGet, ConfBkpRestoreGroupRenameGet, "http"},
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
        if (QORVBandwidthConfGetByID(kind.owner, id, protocol, &info.emplace_front()) < 0) {
            LOG_ERROR("QORVBandwidthConfGetByID failed. %s:[%s] protocol:[%d] ", kind.word, name, protocol);
            return std::nullopt;
        }
    }
    return info;
}

// sqlite keeps an integer above 2^63-1 only as an inexact REAL, so a rate is stored as the signed integer of the same
// 64 bits. A reader that takes the column as unsigned, as strtoull does, gets the rate back whole.
long long storedRate(uint64_t rate) {
    return static_cast<long long>(rate);
}

// Older backups hold rates as unsigned decimals.
std::optional<uint64_t> rateOf(const char* text) {
    if (const auto rate = parseNumber<uint64_t>(text)) {
        return rate;
    }
    const auto bits = parseNumber<long long>(text);
    return bits ? std::optional(static_cast<uint64_t>(*bits)) : std::nullopt;
}

bool insertLimits(_tag_qorv_confbkp* h, const OwnerKind& kind, const char* name, const QORVAccountBandwidth& limits) {
    const auto rate = storedRate;
    const std::string plan(limits.schedulePlan, strnlen(limits.schedulePlan, sizeof limits.schedulePlan - 1));
    return execute(h, Sql("insert into %s values('%q',%d,%d,%lld,%lld,%lld,%lld,'%q')", kind.table, name,
                          int{limits.protocol}, int{limits.state}, rate(limits.uploadRate), rate(limits.downloadRate),
                          rate(limits.uploadRate2), rate(limits.downloadRate2), plan));
}

bool exportAccounts(_tag_qorv_confbkp* h, const OwnerKind& kind) {
    StringList names;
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

bool ParseQueryResult(const Row& row, QORVAccountBandwidth& limits) {
    for (const char* column : {"state", "upload_rate", "download_rate"}) {
        if (!row[column]) {
            LOG_ERROR("Got a bad %s!", column);
            return false;
        }
    }
    // The second rates are absent from older backups. The record is packed, so its rates are assigned by name.
    std::array<uint64_t, 4> rates{};
    constexpr std::array kRateColumns{"upload_rate", "download_rate", "upload_rate2", "download_rate2"};
    for (size_t i = 0; i < rates.size(); ++i) {
        const char* column = kRateColumns[i];
        const auto rate = row[column] ? rateOf(row[column]) : 0;
        if (!rate) {
            LOG_ERROR("Got a bad %s!", column);
            return false;
        }
        rates[i] = *rate;
    }
    limits.uploadRate = rates[0];
    limits.downloadRate = rates[1];
    limits.uploadRate2 = rates[2];
    limits.downloadRate2 = rates[3];
    limits.state = leadingInt(row["state"]);
    assignText(limits.schedulePlan, orEmpty(row["schedule_plan"]));
    return true;
}

bool fillFromFirstRow(const Rows& rows, QORVAccountBandwidth& limits) {
    for (const Row& row : rows) {
        if (!row["protocol_type"]) {
            LOG_ERROR("Got a bad protocol_type!");
            return false;
        }
        if (leadingInt(row["protocol_type"]) != limits.protocol) {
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

std::optional<BandwidthInfo> BandwidthQuery(const OwnerKind& kind, _tag_qorv_confbkp* h, const char* backupName,
                                            const char* localName) {
    unsigned id = 0;
    if (kind.idOf(localName, &id) < 0) {
        LOG_ERROR("Fail to get user data, %s=[%s]", kind.nameLabel, localName);
        return std::nullopt;
    }
    const auto rows = query(h, Sql("SELECT * FROM '%q' where user_name = '%q';", kind.table, backupName));
    if (!rows) {
        return std::nullopt;
    }
    BandwidthInfo info;
    for (const Protocol protocol : BandwidthProtocolTable) {
        info.push_front({.id = id, .state = kStateWithoutRow, .protocol = protocol, .owner = kind.owner});
        if (!fillFromFirstRow(*rows, info.front())) {
            return std::nullopt;
        }
    }
    return info;
}

bool QORVConfbkpBandwidthImportItem(const OwnerKind& kind, _tag_qorv_confbkp* h, const char* backupName,
                                    const char* localName) {
    const auto info = BandwidthQuery(kind, h, backupName, localName);
    if (!info) {
        LOG_ERROR("Query bandwidth fail, %s : %s", kind.word, localName);
        return false;
    }
    if (!std::ranges::all_of(*info, [](const auto& limits) { return QORVBandwidthConfSetByID(&limits) >= 0; })) {
        LOG_ERROR("QORVBandwidthConfSetByID fail");
        LOG_ERROR("UserBandwidthInfoSet fail, %s : %s", kind.word, localName);
        return false;
    }
    return true;
}

bool importAccounts(_tag_qorv_confbkp* h, const OwnerKind& kind) {
    const auto backupNames = itemsOf(kind.restoredNames(h));
    if (backupNames.empty() || !ConfBkpDBHasTable(h, kind.table)) {
        return true;
    }
    // Without the index, every account costs a walk through the whole table.
    const Sql index("create index if not exists %s_bandwidth_index on %s(user_name);", kind.word, kind.table);
    if (SQLCmdExec(h, index.c_str(), nullptr) != 0) {
        LOG_ERROR(" create index[%s] failed", index.c_str());
    }
    bool isComplete = true;
    for (const char* backupName : backupNames) {
        const char* localName = kind.nameAfterRestore(h, backupName);
        if (localName != kind.keepsItsLimits && !QORVConfbkpBandwidthImportItem(kind, h, backupName, localName)) {
            LOG_ERROR("QORVConfbkpBandwidthImportItem() failed, %s=[%s]", kind.word, backupName);
            isComplete = false;
        }
    }
    return isComplete;
}

}  // namespace

int QORVConfbkpBandwidthExport(_tag_qorv_confbkp* h) try {
    if (!h) {
        LOG_ERROR("Bad parameter");
        return -1;
    }
    return std::ranges::all_of(kKinds, [h](const OwnerKind& kind) { return exportAccounts(h, kind); }) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpBandwidthImport(_tag_qorv_confbkp* h) try {
    if (!checkArgument(h, "NULL != pConfbkp")) {
        return -1;
    }
    bool isComplete = true;
    for (const OwnerKind& kind : kKinds) {
        isComplete &= importAccounts(h, kind);
    }
    return isComplete ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
