#include <algorithm>
#include <map>
#include <variant>

#include <qorv/group.h>
#include <qorv/process.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/record_stream.h>
#include <qorvconf-backup/service/quota.h>

#include "settings/quota_common.h"
#include "settings/settings_record.h"
#include "util/answer.h"
#include "util/outcome.h"
#include "util/prepared_statement.h"
#include "util/strings.h"
#include "util/sysbkp_read.h"
#include "util/system.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

using Places = std::vector<Place>;

// One of the four tables that have a row for each quota that is set.
struct SetTable {
    const char* placeWord() const { return isOfShares ? "share" : "volume"; }
    const char* placeColumn() const { return isOfShares ? "share_name" : "volume"; }
    std::string name() const { return std::string("confbkp_") + kind.word + "_set_" + placeWord() + "_quota_tb"; }

    const QuotaKind& kind;
    bool isOfShares;
};

// The column auth_from.
int originOf(bool isLocal) {
    return isLocal ? 0 : 1;
}

std::optional<QORVQuotaMap> quotasAt(const Place& place, const QuotaKind& kind) {
    QORVQuotaMap quotas;
    if (kind.enumerateQuotas(place.resource(), quotas) < 0) {
        LOG_ERROR("QORVQuotaUsrQuotaEnum() failed,[0x%04X %s:%d]", PLATFORM_ERROR);
        return std::nullopt;
    }
    return quotas;
}

// ---- Export: the places

// A folder that went away since it was listed has no quotas to lose; one that cannot be read fails the export, since
// restoring its quotas from a backup without them would set them all to 0.
bool appendSharesOn(const QORVVOLInfo& volume, Places& places) {
    StringList names;
    if (QORVShareEnumByMntPathAndEnumType(names.out(), volume.mountPath, kSharesWithQuotas) < 0) {
        LOG_ERROR("QORVShareEnumByMntPath() failed, mountpoint=[%s],[0x%04X %s:%d]", volume.mountPath, PLATFORM_ERROR);
        return false;
    }
    for (const char* name : names) {
        ShareRef share = findShare(name);
        if (share) {
            places.push_back({volume, std::move(share)});
        } else if (BRIKCErrGet() != kErrNoSuchShare) {
            LOG_ERROR("QORVShareGet() failed, name=[%s][0x%04X %s:%d]", name, PLATFORM_ERROR);
            return false;
        }
    }
    return true;
}

std::optional<Places> placesToExport() {
    const auto listed = mountedVolumes();
    if (!listed) {
        return std::nullopt;
    }
    const VolumeList& volumes = *listed;
    if (QORVMountVolInfoCount(volumes.get(), nullptr) < 0) {
        LOG_ERROR("QORVMountVolInfoCount() failed[0x%04X %s:%d]", PLATFORM_ERROR);
        return std::nullopt;
    }
    Places places;
    for (const auto* node = volumes.get(); node; node = node->pNext) {
        const QORVVOLInfo& volume = node->info;
        if (!volume.isUsable || volume.location != kLocationInternal) {
            continue;
        }
        if (volume.fsType != FsType::Btrfs) {
            places.push_back({volume});
            continue;
        }
        const Answer<> onShares = supportsQuotasOnShares();
        if (onShares.isUnknown() || (onShares.isFound() && !appendSharesOn(volume, places))) {
            return std::nullopt;
        }
    }
    return places;
}

// ---- Export: the older tables, by which older systems restore this backup

struct Account {
    std::string name;
    unsigned id;
};

using Accounts = std::vector<Account>;

std::optional<Accounts> localAccounts(bool ofUsers) {
    StringList names;
    if ((ofUsers ? BRIKUserEnum : BRIKGroupEnum)(names.out(), AUTH_LOCAL, nullptr) <= 0) {
        LOG_ERROR("%s() failed[0x%04X %s:%d]", ofUsers ? "BRIKUserEnum" : "BRIKGroupEnum", PLATFORM_ERROR);
        return std::nullopt;
    }
    Accounts accounts;
    for (const char* name : names) {
        unsigned id = 0;
        if ((ofUsers ? QORVUserGetUGID(name, &id, nullptr) : QORVGroupGetGID(name, &id)) < 0) {
            LOG_ERROR("%s() failed, name=[%s][0x%04X %s:%d]", ofUsers ? "QORVUserGetUGID" : "QORVGroupGetGID", name,
                      PLATFORM_ERROR);
            return std::nullopt;
        }
        accounts.push_back({name, id});
    }
    return accounts;
}

std::optional<int> volumeNumberOf(std::string_view mountPath) {
    for (const std::string_view prefix : {"/volumeX", "/volume"}) {
        if (mountPath.starts_with(prefix)) {
            return leadingInt(std::string(mountPath.substr(prefix.size())).c_str());
        }
    }
    return std::nullopt;
}

// Absent for a limit that is no quota, whose row is left out.
Answer<unsigned long long> userQuotaAt(const Place& place, int volumeNumber, const Account& user) {
    const char* name = user.name.c_str();
    _tag_QORV_QUOTA_ record{};
    if (QORVQuotaUsrQuotaGet(place.resource(), user.id, record, nullptr) < 0) {
        if (place.share) {
            LOG_ERROR("QORVQuotaUsrQuotaGet() failed, share=[%s],user=[%s],[0x%04X %s:%d]", place.name(), name,
                      PLATFORM_ERROR);
        } else {
            LOG_ERROR("QORVQuotaUsrQuotaGet() failed, user=[%s], vol=[%d][0x%04X %s:%d]", name, volumeNumber,
                      PLATFORM_ERROR);
        }
        return Answer<unsigned long long>::unknown();
    }
    const auto quota = wholeQuota(record.limit);
    if (!quota && place.share) {
        LOG_ERROR("invalid quota[%0.f] of user[%s] share[%s]", record.limit, name, place.name());
    } else if (!quota) {
        LOG_ERROR("invalid quota[%0.f] of user[%s] volume[%d]", record.limit, name, volumeNumber);
    }
    return quota ? Answer<unsigned long long>::found(*quota) : Answer<unsigned long long>::absent();
}

std::optional<unsigned long long> groupQuotaAt(const Place& place, int volumeNumber, gid_t gid) {
    unsigned long long quota = 0;
    if (QORVQuotaGrpQuotaGet(place.resource(), gid, quota) >= 0) {
        return quota;
    }
    if (place.share) {
        LOG_ERROR("QORVQuotaGrpQuotaGet() failed, share=[%s],gid=[%u],[0x%04X %s:%d]", place.name(), gid,
                  PLATFORM_ERROR);
    } else {
        LOG_ERROR("QORVQuotaGrpQuotaGet() failed, volume=[%d],gid=[%u],[0x%04X %s:%d]", volumeNumber, gid,
                  PLATFORM_ERROR);
    }
    return std::nullopt;
}

// The rows of one place in one table. Every account has one, so the statement is prepared only once.
class OlderRows {
public:
    OlderRows(_tag_qorv_confbkp* h, const char* table, const std::string& where)
        : _sql("insert into %s values(?1,'%q',?2)", table, where), _insert(h, _sql) {}

    bool add(const std::string& account, uint64_t quota) {
        return OR_LOG(_insert && _insert.bind(account.c_str(), storedForm(quota)) && _insert.step() == SQLITE_DONE,
                      "Can't insert data: %s %s", _sql.c_str(), _insert.error());
    }

private:
    Sql _sql;
    PreparedStatement _insert;
};

bool writeOlderRows(_tag_qorv_confbkp* h, const Place& place, const Accounts& users, const Accounts& groups) {
    const auto number = place.share ? 0 : volumeNumberOf(place.volume.mountPath);
    if (!number) {
        LOG_ERROR("Unknown volume path %s", place.volume.mountPath);
        return true;
    }
    const std::string where = place.share ? place.name() : std::to_string(*number);
    OlderRows userRows(h, place.share ? kUserShareQuotaTable : kUserVolumeQuotaTable, where);
    OlderRows groupRows(h, place.share ? kGroupShareQuotaTable : kGroupVolumeQuotaTable, where);
    const auto writeUser = [&](const Account& user) {
        const auto quota = userQuotaAt(place, *number, user);
        return quota.isKnown() && (quota.isAbsent() || userRows.add(user.name, *quota));
    };
    const auto writeGroup = [&](const Account& group) {
        const auto quota = groupQuotaAt(place, *number, group.id);
        return quota && groupRows.add(std::to_string(group.id), *quota);
    };
    return std::ranges::all_of(users, writeUser) && std::ranges::all_of(groups, writeGroup);
}

bool writeOlderTables(_tag_qorv_confbkp* h, const Places& places) {
    const Answer<> onVolumes = supportsQuotasOnVolumes();
    if (onVolumes.isAbsent()) {
        LOG_ERROR("skip backup quota (not supported)");
        return true;
    }
    if (onVolumes.isUnknown()) {
        return false;
    }
    const auto users = localAccounts(true);
    const auto groups = users ? localAccounts(false) : std::nullopt;
    return groups &&
           std::ranges::all_of(places, [&](const Place& place) { return writeOlderRows(h, place, *users, *groups); });
}

// ---- Export: the set tables

bool ConfbkpQuotaSetRowInsert(PreparedStatement& insert, bool isLocal, unsigned id, long long quota) {
    if (!insert.bind(originOf(isLocal), static_cast<int>(id), quota)) {
        LOG_ERROR("Error: binding quota insert statement failed[%d][%lld]", static_cast<int>(id), quota);
        return false;
    }
    if (const int result = insert.step(); result != SQLITE_DONE) {
        LOG_ERROR("Error: inserting quota table failed %s", sqlite3_errstr(result));
        return false;
    }
    return true;
}

bool writeSetRows(_tag_qorv_confbkp* h, const Place& place, const QuotaKind& kind, const QORVQuotaMap& quotas) {
    if (quotas.empty()) {
        return true;
    }
    const SetTable table{kind, place.share != nullptr};
    const Sql where = place.share ? Sql("'%q'", place.name()) : Sql("%d", place.volume.id);
    PreparedStatement insert(h, Sql("INSERT INTO %s (auth_from, %s, %s, quota) VALUES(?1, ?2, %s, ?3);", table.name(),
                                    kind.idColumn, table.placeColumn(), where.c_str()));
    if (!insert) {
        LOG_ERROR("Error: %s %s quota statement %s", kind.word, table.placeWord(), insert.error());
        return false;
    }
    return std::ranges::all_of(quotas, [&](const auto& entry) {
        const auto [id, quota] = entry;
        return ConfbkpQuotaSetRowInsert(insert, kind.isLocalId(id), id, static_cast<long long>(quota));
    });
}

// A place whose quotas cannot be read fails the export as one that cannot be written: restoring a backup without its
// rows would set every restored account's quota there to 0.
bool writeSetTables(_tag_qorv_confbkp* h, const Place& place) {
    const auto users = quotasAt(place, kUserQuotas);
    const auto groups = users ? quotasAt(place, kGroupQuotas) : std::nullopt;
    if (groups && writeSetRows(h, place, kUserQuotas, *users) && writeSetRows(h, place, kGroupQuotas, *groups)) {
        return true;
    }
    if (place.share) {
        LOG_ERROR("failed to export share quota, share[%s]", place.name());
    } else {
        LOG_ERROR("failed to export volume quota, volume[%d]", place.volume.id);
    }
    return false;
}

// ---- Import: the places that the backup and this system both have

using VolumesById = std::map<long long, QORVVOLInfo>;

struct PairedPlaces {
    Places volumes;
    Places shares;
};

bool isPrepared(const PreparedStatement& statement) {
    if (!statement) {
        LOG_ERROR("Error: prepare statement %s", statement.error());
    }
    return static_cast<bool>(statement);
}

// Hands the statement to take on each of its rows, until that gives false.
template <class Take>
bool forEachRow(PreparedStatement& statement, Take take) {
    int result = SQLITE_OK;
    while ((result = statement.step()) == SQLITE_ROW) {
        if (!take(std::as_const(statement))) {
            return false;
        }
    }
    if (result != SQLITE_DONE) {
        LOG_ERROR("Query error %s", statement.error());
    }
    return result == SQLITE_DONE;
}

bool checkCells(bool areSound, Where where = Where()) {
    if (!areSound) {
        LOG_ERROR_AT(where, "Query error %s", sqlite3_errstr(SQLITE_MISMATCH));
    }
    return areSound;
}

bool pairVolumes(_tag_qorv_confbkp* h, const VolumesById& local, Places& paired) {
    PreparedStatement select(h, Sql("SELECT vid FROM confbkp_volume_tb;"));
    return isPrepared(select) && forEachRow(select, [&](const PreparedStatement& row) {
               const auto id = row.number(0);
               const auto volume = id ? local.find(*id) : local.end();
               if (volume != local.end() && volume->second.fsType != FsType::Btrfs) {
                   paired.push_back({volume->second});
               }
               return checkCells(id.has_value());
           });
}

bool pairShare(const char* name, const VolumesById& local, Places& paired) {
    auto share = checkCells(name) ? shareForQuotas(name) : std::nullopt;
    if (!share || !*share) {
        return share.has_value();
    }
    const int id = QORVVolIDParse((*share)->path);
    if (id < 0) {
        LOG_ERROR("failed to parse volume id[%s]", (*share)->path);
        return false;
    }
    if (const auto volume = local.find(id); volume != local.end() && volume->second.fsType == FsType::Btrfs) {
        paired.push_back({volume->second, std::move(*share)});
    }
    return true;
}

bool pairShares(_tag_qorv_confbkp* h, const VolumesById& local, Places& paired) {
    PreparedStatement select(h, Sql("SELECT st.share_name FROM confbkp_share_tb st, confbkp_volume_tb vt "
                                    "WHERE instr(st.path, vt.mount_point || '/')=1 and vt.fsType=%d;",
                                    static_cast<int>(FsType::Btrfs)));
    return isPrepared(select) &&
           forEachRow(select, [&](const PreparedStatement& row) { return pairShare(row.text(0), local, paired); });
}

bool pairPlaces(_tag_qorv_confbkp* h, PairedPlaces& paired) {
    const Answer<> onShares = supportsQuotasOnShares();
    const Answer<> onVolumes = onShares.isKnown() ? supportsQuotasOnVolumes() : Answer<>::unknown();
    if (onVolumes.isUnknown()) {
        return false;
    }
    if (onVolumes.isAbsent() && onShares.isAbsent()) {
        return true;
    }
    const auto volumes = volumesForQuotas("No volume exist, skip restore user quota");
    if (!volumes || !*volumes) {
        return volumes.has_value();
    }
    VolumesById local;
    for (const auto* node = volumes->get(); node; node = node->pNext) {
        if (takesRestoredQuotas(node->info)) {
            local[node->info.id] = node->info;
        }
    }
    return (onVolumes.isAbsent() || pairVolumes(h, local, paired.volumes)) &&
           (onShares.isAbsent() || local.empty() || pairShares(h, local, paired.shares));
}

// ---- Import: by difference

// One kind of account of one origin.
struct Pass {
    const QuotaKind& kind;
    bool isLocal;
    std::span<const unsigned> restoredIds;  // Of local accounts; of other origins all are restored.
};

using PlaceKey = std::variant<long long, std::string>;  // A volume's id, or a folder's name in upper case.
using QuotaKey = std::pair<unsigned, PlaceKey>;
using Quotas = std::map<QuotaKey, long long>;  // The 64 bits of each unsigned quota.

// Each place with its key, in the order of the places.
using KeyedPlaces = std::vector<std::pair<PlaceKey, const Place*>>;

// Folder names are compared without letter case. A name that cannot be put in upper case would be compared as it is
// and miss its quotas, so it fails the import.
std::optional<std::string> ConfbkpShareNameUpper(const char* name) {
    char upper[kShareNameSize + 1] = "";
    if (BRIKCUnicodeUTF8StrUpper(name, upper, sizeof upper) < 0) {
        LOG_PLATFORM_ERROR("BRIKCUnicodeUTF8StrUpper() failed, [%s]!", name);
        return std::nullopt;
    }
    return upper;
}

std::optional<KeyedPlaces> keyedPlaces(const Places& places) {
    KeyedPlaces keyed;
    for (const Place& place : places) {
        const auto name = place.share ? ConfbkpShareNameUpper(place.name()) : std::optional<std::string>("");
        if (!name) {
            return std::nullopt;
        }
        keyed.emplace_back(place.share ? PlaceKey(*name) : PlaceKey(place.volume.id), &place);
    }
    return keyed;
}

std::optional<Quotas> quotasOfSystem(const Pass& pass, const KeyedPlaces& places) {
    Quotas current;
    for (const auto& [where, place] : places) {
        const auto quotas = quotasAt(*place, pass.kind);
        if (!quotas) {
            return std::nullopt;
        }
        for (const auto& [id, quota] : *quotas) {
            if ((pass.kind.isLocalId(id) != 0) == pass.isLocal) {
                current[{id, where}] = static_cast<long long>(quota);
            }
        }
    }
    return current;
}

// The columns are the id, the place and the quota.
bool takeQuota(const PreparedStatement& row, const SetTable& table, Quotas& wanted) {
    const auto id = row.number(0);
    const auto quota = row.text(2) ? storedUnsigned(row.text(2), "quota") : std::nullopt;
    if (!checkCells(id && quota && (table.isOfShares ? row.text(1) != nullptr : row.number(1).has_value()))) {
        return false;
    }
    const auto name = table.isOfShares ? ConfbkpShareNameUpper(row.text(1)) : std::optional<std::string>("");
    if (!name) {
        return false;
    }
    const PlaceKey where = table.isOfShares ? PlaceKey(*name) : PlaceKey(*row.number(1));
    wanted[{static_cast<unsigned>(*id), where}] = storedForm(*quota);
    return true;
}

std::optional<Quotas> quotasOfBackup(_tag_qorv_confbkp* h, const Pass& pass, const SetTable& table) {
    const char* idColumn = pass.kind.idColumn;
    const Sql ofOneAccount = pass.isLocal ? Sql(" and %s=?1", idColumn) : Sql("");
    PreparedStatement select(h, Sql("SELECT %s, %s, CAST(quota AS TEXT) FROM %s WHERE auth_from=%d%s;", idColumn,
                                    table.placeColumn(), table.name(), originOf(pass.isLocal), ofOneAccount.c_str()));
    Quotas wanted;
    const auto readRows = [&] {
        return forEachRow(select, [&](const PreparedStatement& row) { return takeQuota(row, table, wanted); });
    };
    const auto readAccount = [&](unsigned id) {
        if (!select.bind(static_cast<int>(id))) {
            LOG_ERROR("Error: binding statement %s", select.error());
            return false;
        }
        return readRows();
    };
    const bool isRead =
        isPrepared(select) && (pass.isLocal ? std::ranges::all_of(pass.restoredIds, readAccount) : readRows());
    return isRead ? std::optional(std::move(wanted)) : std::nullopt;
}

long long ConfbkpQuotaLimit(const Place& place, long long quota) {
    const float size = sizeInQuotaUnit(place.volume);
    const auto lowered = loweredQuota(quota, size);
    if (lowered) {
        LOG_ERROR("quota[%s] equals or exceeds total size[%.0f], set as[%lld]", place.name(), size, *lowered);
    }
    return lowered.value_or(quota);
}

// True also for a place that keeps no quotas, and for an account that is gone.
bool ConfbkpQuotaSet(const QuotaKind& kind, const Place& place, unsigned id, long long quota) {
    constexpr unsigned kSecondsBetweenAttempts = 30;
    const long long fitting = ConfbkpQuotaLimit(place, quotaToFit(static_cast<uint64_t>(quota)));
    if (fitting < 0) {
        LOG_ERROR("invalid quota[%lld] of %s[%u], resource=[%s]", fitting, kind.word, id, place.name());
        return false;
    }
    for (int attempt = 1; kind.setQuota(place.resource(), id, fitting) < 0; ++attempt) {
        const int error = BRIKCErrGet();
        if (error == kErrBusy && attempt < kind.attemptsWhenBusy) {
            BRIKCSleep(kSecondsBetweenAttempts);
            continue;
        }
        if (error == kErrNotSupported) {
            LOG_ERROR("resource=[%s] not support quota", place.name());
        } else if (error == kind.noSuchAccount) {
            LOG_ERROR("failed to set quota, %s[%d] not exist", kind.word, static_cast<int>(id));
        } else {
            LOG_ERROR("%s() failed, resource=[%s], %s=[%u],quota=[%lld][0x%04X %s:%d]", kind.setterName, place.name(),
                      kind.idColumn, id, quota, PLATFORM_ERROR);
        }
        return error == kErrNotSupported || error == kind.noSuchAccount;
    }
    return true;
}

// Every quota that the pass is concerned with, once, in the order in which they are set.
std::vector<QuotaKey> keysToCompare(const Pass& pass, const KeyedPlaces& places, const Quotas& current,
                                    const Quotas& wanted) {
    std::vector<QuotaKey> keys;
    if (pass.isLocal) {
        for (const auto& [where, place] : places) {
            QuotaKey key{0, where};
            for (const unsigned id : pass.restoredIds) {
                key.first = id;
                if (current.contains(key) || wanted.contains(key)) {
                    keys.push_back(key);
                }
            }
        }
        return keys;
    }
    for (const auto& [key, quota] : current) {
        keys.push_back(key);
    }
    for (const auto& [key, quota] : wanted) {
        if (!current.contains(key)) {
            keys.push_back(key);
        }
    }
    return keys;
}

bool applyDifferences(const Pass& pass, const KeyedPlaces& places, const Quotas& current, const Quotas& wanted) {
    const std::map<PlaceKey, const Place*> placeByKey(places.begin(), places.end());
    const auto quotaIn = [](const Quotas& quotas, const QuotaKey& key) {
        const auto found = quotas.find(key);
        return found == quotas.end() ? std::nullopt : std::optional(found->second);
    };
    return std::ranges::all_of(keysToCompare(pass, places, current, wanted), [&](const QuotaKey& key) {
        const auto place = placeByKey.find(key.second);
        const auto quota = quotaIn(wanted, key);
        return place == placeByKey.end() || quota == quotaIn(current, key) ||
               ConfbkpQuotaSet(pass.kind, *place->second, key.first, quota.value_or(0));
    });
}

bool ConfbkpQuotaDiffImport(_tag_qorv_confbkp* h, const Pass& pass, const SetTable& table, const Places& places) {
    if (places.empty() || !ConfBkpDBHasTable(h, table.name().c_str())) {
        return true;
    }
    const Sql index("create index if not exists %s_%s_quota_index on %s(auth_from, %s);", pass.kind.word,
                    table.placeWord(), table.name(), pass.kind.idColumn);
    if (SQLCmdExec(h, index.c_str(), nullptr) != 0) {
        LOG_ERROR(" create index[%s] failed", index.c_str());
    }
    const auto keyed = keyedPlaces(places);
    const auto current = keyed ? quotasOfSystem(pass, *keyed) : std::nullopt;
    const auto wanted = current ? quotasOfBackup(h, pass, table) : std::nullopt;
    if (!wanted) {
        LOG_ERROR("failed to get quota from %s, local[%d], user[%d]", current ? "kfg" : "KX", pass.isLocal,
                  &pass.kind == &kUserQuotas);
        return false;
    }
    if (!applyDifferences(pass, *keyed, *current, *wanted)) {
        LOG_ERROR("failed to set local user volume quota");
        return false;
    }
    return true;
}

bool importPass(_tag_qorv_confbkp* h, const Pass& pass, const PairedPlaces& paired) {
    for (const bool isOfShares : {false, true}) {
        const SetTable table{pass.kind, isOfShares};
        if (!ConfbkpQuotaDiffImport(h, pass, table, isOfShares ? paired.shares : paired.volumes)) {
            LOG_ERROR("failed to import %s %s quota, blLocal[%d]", pass.kind.word, table.placeWord(), pass.isLocal);
            return false;
        }
    }
    return true;
}

std::vector<Pass> passesOf(_tag_qorv_confbkp* h) {
    std::vector<Pass> passes;
    for (const QuotaKind* kind : {&kUserQuotas, &kGroupQuotas}) {
        unsigned* ids = nullptr;
        int count = 0;
        if (ConfBkpIsRstService(h, kind->word) && kind->restoredIds(h, &ids, &count) == 0 && count > 0) {
            passes.push_back({*kind, true, {ids, static_cast<size_t>(count)}});
        }
    }
    if (ConfBkpIsOverwrite(h) && ConfBkpIsRstService(h, "workgroup_domain_ldap")) {
        passes.push_back({kUserQuotas, false});
        passes.push_back({kGroupQuotas, false});
    }
    return passes;
}

bool importSetTables(_tag_qorv_confbkp* h) {
    const std::vector<Pass> passes = passesOf(h);
    PairedPlaces paired;
    return (passes.empty() || pairPlaces(h, paired)) &&
           std::ranges::all_of(passes, [&](const Pass& pass) { return importPass(h, pass, paired); });
}

// ---- Import: the older tables

template <class QuotaOfKind>
bool importOlderTables(_tag_qorv_confbkp* h, const QuotaKind& kind) {
    if (!ConfBkpIsRstService(h, kind.word)) {
        return true;
    }
    QuotaOfKind quota(h);
    const bool hasVolumes = quota.volumeQuotaImport();
    if (!hasVolumes) {
        LOG_ERROR("%s volumeQuotaImport() failed", kind.word);
    }
    const bool hasShares = quota.shareQuotaImport();
    if (!hasShares) {
        LOG_ERROR("%s shareQuotaImport() failed", kind.word);
    }
    return hasVolumes && hasShares;
}

// ---- Import: the record stream

struct StreamLayout {
    long userCount;
    std::optional<long> volumeCount;  // Nothing for the layout of a system that had one volume.
};

struct StreamEntry {
    std::string device;
    long deviceNumber;
    long quota;
};

// Passes a value through, and logs when it could not be read.
template <class Value>
std::optional<Value> expect(std::optional<Value> value, const char* failure, Where where = Where()) {
    if (!value) {
        LOG_ERROR_AT(where, "%s", failure);
    }
    return value;
}

std::optional<StreamLayout> readLayout(int fd, int version) {
    constexpr int kLastWithoutVolumeCount = 4;
    const auto userCount = expect(readNumber(fd), "fail to read number of user");
    const auto hasRaid = userCount ? expect(readNumber(fd), "fail to read blSupportRaid") : std::nullopt;
    if (!hasRaid) {
        return std::nullopt;
    }
    if (*hasRaid == 0 && version <= kLastWithoutVolumeCount) {
        return StreamLayout{*userCount};
    }
    const long volumeCount = readNumber(fd).value_or(-1);
    if (volumeCount < 0) {
        LOG_ERROR("fail to read iVolNum");
        return std::nullopt;
    }
    return StreamLayout{*userCount, volumeCount};
}

std::optional<StreamEntry> readEntry(int fd) {
    const auto device = expect(readText(fd), "fail to get quota device");
    const auto number = device ? expect(readNumber(fd), "fail to get quota device number") : std::nullopt;
    const auto quota = number ? expect(readNumber(fd), "fail to get quota size") : std::nullopt;
    return quota ? std::optional(StreamEntry{*device, *number, *quota}) : std::nullopt;
}

// Nothing for an entry that is not restored.
std::optional<int> volumeIdOf(const StreamEntry& entry, const StreamLayout& layout) {
    constexpr long kSystemPartitions = 2;
    if (!layout.volumeCount) {
        return static_cast<int>(entry.deviceNumber - kSystemPartitions);
    }
    return entry.device.starts_with("/dev/md") ? std::nullopt : std::optional(static_cast<int>(entry.deviceNumber));
}

bool ConfbkpOldUserVolumeQuotaSet(const VolumeList& volumes, const char* userName, uid_t uid, long quota,
                                  int volumeId) {
    if (uid == kAdminUid) {
        return true;
    }
    QORVVOLInfo* volume = nullptr;
    if (ConfbkpExtVolumeIdGet(volumes.get(), volumeId, &volume) < 0) {
        LOG_ERROR("skip restore user[%s] volume[%d] quota", userName, volumeId);
        return true;
    }
    const float size = sizeInQuotaUnit(*volume);
    if (const auto lowered = loweredQuota(quota, size)) {
        LOG_ERROR("user[%s] quota[%ld] equals or exceeds volume[%d]'s total size[%.0f], set quota as[%.0f]", userName,
                  quota, volumeId, size, size - 1);
        quota = *lowered;
    }
    if (quota < 0) {
        LOG_ERROR("invalid quota[%ld] of user[%s] volume[%d]", quota, userName, volumeId);
        return false;
    }
    return setOlderQuota(kUserQuotas, {volume, volumeId, nullptr}, uid, quota);
}

// The uid of a restored user, looked up under the name that it has here.
std::optional<uid_t> restoredUid(_tag_qorv_confbkp* h, const std::string& backupName) {
    const char* nameHere = ConfBkpRestoreUserRenameGet(h, backupName.c_str());
    uid_t uid = 0;
    if (QORVUserGetUGID(nameHere, &uid, nullptr) < 0) {
        LOG_ERROR("QORVUserGetUGID() failed, user=[%s][0x%04X %s:%d]", nameHere, PLATFORM_ERROR);
        return std::nullopt;
    }
    return uid;
}

// A value that cannot be read ends the walk, since the stream is then out of step; a user who cannot be found or a
// quota that cannot be set does not. The entries of a user who is not restored are read and passed over.
bool importStreamUsers(_tag_qorv_confbkp* h, const StreamLayout& layout, const VolumeList& volumes) {
    const int fd = ConfBkpV1fdGet(h);
    const Answer<> onVolumes = supportsQuotasOnVolumes();
    if (onVolumes.isUnknown()) {
        return false;
    }
    const bool isSupported = onVolumes.isFound();
    Outcome outcome;
    for (long user = 0; user < layout.userCount; ++user) {
        const auto name = expect(readText(fd), "fail to read user name");
        if (!name) {
            return false;
        }
        const bool isRestored = isSupported && BRIKCSzListCaseFind(ConfBkpUserNameListGet(h), name->c_str()) >= 0;
        const auto uid = isRestored ? restoredUid(h, *name) : std::nullopt;
        if (isRestored && !uid) {
            outcome.fail();
        }
        const char* nameHere = ConfBkpRestoreUserRenameGet(h, name->c_str());
        for (long volume = 0; volume < layout.volumeCount.value_or(1); ++volume) {
            const auto entry = readEntry(fd);
            if (!entry) {
                return false;
            }
            if (const auto volumeId = volumeIdOf(*entry, layout); volumeId && uid) {
                outcome.note(ConfbkpOldUserVolumeQuotaSet(volumes, nameHere, *uid, entry->quota, *volumeId));
            }
        }
    }
    return outcome.succeeded();
}

bool importStream(_tag_qorv_confbkp* h) {
    if (ConfBkpV1fdGet(h) < 0) {
        BRIKCErrSetEx(kErrBadArgument, __FILE__, __LINE__);
        LOG_ERROR("parameter error!");
        return false;
    }
    if (!ConfBkpUserNameListGet(h)) {
        return true;
    }
    const auto layout = readLayout(ConfBkpV1fdGet(h), ConfBkpV1VersionGet(h));
    if (!layout || layout->volumeCount == 0) {
        return layout.has_value();
    }
    const auto volumes = volumesForQuotas("No volume exists");
    return volumes && *volumes && importStreamUsers(h, *layout, *volumes);
}

}  // namespace

int QORVConfbkpQuotaExport(_tag_qorv_confbkp* h) try {
    const auto places = checkParameters(h) ? placesToExport() : std::nullopt;
    const auto isWritten = [h](const Place& place) { return writeSetTables(h, place); };
    return places && writeOlderTables(h, *places) && std::ranges::all_of(*places, isWritten) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpQuotaImport(_tag_qorv_confbkp* h) try {
    if (!h) {
        LOG_ERROR("Error: invalid parameters");
        return -1;
    }
    if (ConfBkpDBHasTable(h, "confbkp_volume_tb")) {
        return importSetTables(h) ? 0 : -1;
    }
    return allSucceeded({importOlderTables<UserQuota>(h, kUserQuotas), importOlderTables<GroupQuota>(h, kGroupQuotas)})
               ? 0
               : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVSysbkpUserQuotaImport(_tag_qorv_confbkp* h) try {
    constexpr uint32_t kEventUserQuotasFailed = 0x12100116;
    if (!importStream(h)) {
        raiseEvent({EventLevel::Error, kEventUserQuotasFailed});
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

}  // namespace QORV::Backup
