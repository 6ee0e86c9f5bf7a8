#include <qorvconf-backup/service/quota.h>

#include "settings/quota_common.h"
#include "util/outcome.h"
#include "util/sqlite.h"
#include "util/strings.h"
#include "util/system.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

// The places that a table has rows for.
std::optional<std::vector<std::string>> placesIn(_tag_qorv_confbkp* h, const std::string& table, const char* column) {
    const auto rows = query(h, Sql("SELECT DISTINCT %s FROM '%q';", column, table));
    if (!rows) {
        return std::nullopt;
    }
    std::vector<std::string> places;
    for (const Row& row : *rows) {
        if (!row.at(0)) {
            LOG_ERROR("DB get value failed!");
            return std::nullopt;
        }
        places.emplace_back(row.at(0));
    }
    return places;
}

}  // namespace

int ConfbkpExtVolumeIdGet(tag_QORVVOLINFOLIST* volumes, int volumeId, QORVVOLInfo** out) {
    for (auto* node = volumes; node && out; node = node->pNext) {
        if (node->info.id == volumeId && takesRestoredQuotas(node->info) && node->info.fsType != FsType::Btrfs) {
            *out = &node->info;
            return 0;
        }
    }
    return -1;
}

bool Quota::quotaQuery(const char* sql, float sizeLimit, long long& quota) try {
    const auto rows = tryQuery(handle, Sql("%s", sql));
    if (!rows) {
        LOG_ERROR("Failed to query database, SQL=[%s].", orEmpty(sql));
        return false;
    }
    if (rows->size() != 1) {
        LOG_ERROR("sql[%s] query row[%d] != 1", orEmpty(sql), static_cast<int>(rows->size()));
        return false;
    }
    const char* text = rows->front()["quota"];
    if (!text) {
        LOG_ERROR("sql[%s] query error, szQuota=NULL", sql);
        return false;
    }
    const auto stored = storedQuota(text);
    if (!stored) {
        LOG_ERROR("Fail to strtoll() with value=[%s], sql=[%s]", text, sql);
        return false;
    }
    const auto lowered = loweredQuota(*stored, sizeLimit);
    quota = lowered.value_or(*stored);
    if (lowered) {
        LOG_ERROR("sql[%s] quota[%s] equals or exceeds total size[%.0f], set as[%lld]", sql, text, sizeLimit, quota);
    }
    if (quota < 0) {
        LOG_ERROR("negative quota[%s] sql=[%s]", text, sql);
    }
    return quota >= 0;
} catch (...) {
    return failOnException(false);
}

bool importOlderQuota(Quota& from, const QuotaKind& kind, unsigned id, const Sql& account, const char* table,
                      const OlderPlace& place, float sizeLimit) {
    if (id == kind.keepsItsQuotas) {
        return true;
    }
    const Sql where =
        place.shareName ? Sql("share_name='%q'", place.shareName) : Sql("volume='%d'", place.volumeNumber);
    const Sql select("SELECT quota FROM '%q' where %s and %s;", table, account.c_str(), where.c_str());
    long long quota = 0;
    return from.quotaQuery(select.c_str(), sizeLimit, quota) && setOlderQuota(kind, place, id, quota);
}

// An account set that could not be read has a negative count.
bool Quota::volumeQuotaImport() try {
    if (count < 0) {
        LOG_ERROR("The accounts of [%s] to restore are unknown", volumeTable.c_str());
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (const Answer<> onVolumes = supportsQuotasOnVolumes(); !onVolumes.isFound()) {
        return onVolumes.isAbsent();
    }
    if (!ConfBkpDBHasTable(handle, volumeTable.c_str())) {
        return true;
    }
    if (SQLCmdExec(handle, volumeIndexSql.c_str(), nullptr) != 0) {
        LOG_ERROR(" create user quota index fail");
    }
    const auto volumes = volumesForQuotas("No volume exist, skip restore user quota");
    if (!volumes || !*volumes) {
        return volumes.has_value();
    }
    const auto places = placesIn(handle, volumeTable, "volume");
    if (!places) {
        return false;
    }
    Outcome outcome;
    for (const std::string& place : *places) {
        const int number = storedInt(place.c_str(), "volume");
        QORVVOLInfo* volume = nullptr;
        if (ConfbkpExtVolumeIdGet(volumes->get(), number, &volume) < 0) {
            LOG_ERROR("skip restore volume[%d] user/group quota", number);
            continue;
        }
        for (int index = 0; index < count; ++index) {
            outcome.note(oneVolumeQuotaImport(index, volume, number, sizeInQuotaUnit(*volume)));
        }
    }
    return outcome.succeeded();
} catch (...) {
    return failOnException(false);
}

bool Quota::shareQuotaImport() try {
    if (count < 0) {
        LOG_ERROR("The accounts of [%s] to restore are unknown", shareTable.c_str());
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (const Answer<> onShares = supportsQuotasOnShares(); !onShares.isFound()) {
        return onShares.isAbsent();
    }
    if (!ConfBkpDBHasTable(handle, shareTable.c_str())) {
        return true;
    }
    if (SQLCmdExec(handle, shareIndexSql.c_str(), nullptr) != 0) {
        LOG_ERROR(" create share quota index failed");
    }
    const auto names = placesIn(handle, shareTable, "share_name");
    if (!names) {
        return false;
    }
    Outcome outcome;
    for (const std::string& name : *names) {
        const auto found = shareForQuotas(name.c_str());
        _tag_QORVSHARE* share = found ? found->get() : nullptr;
        if (!share) {
            outcome.note(found.has_value());
            continue;
        }
        QORVVOLInfo volume{};
        if (QORVMountVolInfoGet(share->path, &volume) < 0) {
            LOG_PLATFORM_ERROR("QORVMountVolInfoGet() failed, path=[%s]", share->path);
            return false;
        }
        if (volume.fsType != FsType::Btrfs) {
            LOG_ERROR("share[%s] is not BTRFS, skip restore its user quota", name.c_str());
            continue;
        }
        for (int index = 0; index < count; ++index) {
            outcome.note(oneShareQuotaImport(index, share, name.c_str(), sizeInQuotaUnit(volume)));
        }
    }
    return outcome.succeeded();
} catch (...) {
    return failOnException(false);
}

}  // namespace QORV::Backup
