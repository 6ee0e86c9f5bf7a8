#include <qorv/quota.h>
#include <qorv/system.h>
#include <standin/call.h>
#include <standin/changes.h>
#include <standin/files.h>
#include <standin/share.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr char kFolderQuota[] = "quota.limit";
constexpr char kFolderTable[] = "quota.table";
constexpr float kMebibyte = 1024 * 1024;

const char* nameOf(QORVQuotaResource resource) {
    return resource.share ? resource.share->name : resource.volume->mountPath;
}

// The volume of a resource that can have quotas.
std::optional<QORVVOLInfo> volumeOf(QORVQuotaResource resource) {
    QORVVOLInfo volume{};
    if (QORVMountVolInfoGet(resource.share ? resource.share->path : resource.volume->mountPath, &volume) < 0) {
        return std::nullopt;
    }
    const bool isSupported = resource.share ? volume.fsType == FsType::Btrfs
                                            : volume.fsType == FsType::Ext3 || volume.fsType == FsType::Ext4;
    return isSupported ? std::optional(volume) : fail(kErrNotSupported, std::nullopt);
}

bool fits(QORVQuotaResource resource, unsigned long long quota) {
    const auto volume = volumeOf(resource);
    return volume && (static_cast<float>(quota) <= static_cast<float>(volume->totalBytes) / kMebibyte ||
                      fail(kErrBadArgument, false));
}

// The table of one kind of account on one resource. That of a folder has a name of its own, to outlast a rename.
std::optional<std::string> findTable(QORVQuotaResource resource, bool isGroup) {
    if (!volumeOf(resource)) {
        return std::nullopt;
    }
    const std::string kind = isGroup ? "group_quotas" : "user_quotas";
    if (resource.volume) {
        return kind + resource.volume->mountPath;
    }
    auto name = folderAttribute(resource.share->path, kFolderTable);
    if (name && name->isNull()) {
        name = randomId();
        if (setFolderAttribute(resource.share->path, kFolderTable, *name) < 0) {
            return std::nullopt;
        }
    }
    return name ? std::optional(kind + '/' + name->asString()) : std::nullopt;
}

// An export asks for one resource once for each account.
std::optional<std::string> tableOf(QORVQuotaResource resource, bool isGroup) {
    thread_local std::pair<std::string, bool> lastAsked;
    thread_local std::optional<std::string> table;
    thread_local uint64_t mark = 0;
    std::pair<std::string, bool> asked(resource.share ? resource.share->path : resource.volume->mountPath, isGroup);
    if (!isUnchangedSince(mark) || !table || asked != lastAsked) {
        table = findTable(resource, isGroup);
        lastAsked = std::move(asked);
    }
    return table;
}

int getQuota(QORVQuotaResource resource, bool isGroup, unsigned id, unsigned long long& quota) {
    const auto table = tableOf(resource, isGroup);
    if (!table) {
        return -1;
    }
    // Most accounts have none, and that is cheaper to test for than to read.
    const Table quotas(table->c_str());
    const std::string key = std::to_string(id);
    quota = quotas.has(key) ? quotas.get(key).asUInt64() : 0;
    return 0;
}

int setQuota(QORVQuotaResource resource, bool isGroup, unsigned id, unsigned long long quota) {
    const auto table = tableOf(resource, isGroup);
    if (!table || !fits(resource, quota) || !accountExists(isGroup, id)) {
        return -1;
    }
    if (quota == 0) {
        Table(table->c_str()).erase(std::to_string(id));
        return 0;
    }
    return Table(table->c_str()).put(std::to_string(id), Json::UInt64{quota}) ? 0 : -1;
}

int enumQuotas(QORVQuotaResource resource, bool isGroup, QORVQuotaMap& quotas) {
    const auto name = tableOf(resource, isGroup);
    if (!name) {
        return -1;
    }
    const Table table(name->c_str());
    for (const std::string& id : table.keys()) {
        quotas[std::stoul(id)] = table.get(id).asUInt64();
    }
    return 0;
}

}  // namespace

int QORVSupportQUOTA() {
    return BRIKCSupportGet("supportquota");
}

float QORVUnitTrans(int mode, float size) {
    return mode == kBytesToQuotaUnit ? size / kMebibyte : size;
}

int QORVQuotaShareQuotaGet(const _tag_QORVSHARE* share, float* quota) {
    PLATFORM_CALL(-1, share->name);
    const auto stored = volumeOf(share) ? folderAttribute(share->path, kFolderQuota) : std::nullopt;
    if (!stored) {
        return -1;
    }
    *quota = stored->asFloat();
    return 0;
}

int QORVQuotaShareQuotaSet(const _tag_QORVSHARE* share, long long quota) {
    PLATFORM_CALL(-1, share->name, quota);
    return fits(share, quota) ? setFolderAttribute(share->path, kFolderQuota, Json::Int64{quota}) : -1;
}

int QORVQuotaUsrQuotaGet(QORVQuotaResource resource, uid_t uid, _tag_QORV_QUOTA_& quota, void* /*reserved*/) {
    PLATFORM_CALL(-1, nameOf(resource), uid);
    unsigned long long limit = 0;
    const int result = getQuota(resource, false, uid, limit);
    quota = {.limit = static_cast<float>(limit)};
    return result;
}

int QORVQuotaGrpQuotaGet(QORVQuotaResource resource, gid_t gid, unsigned long long& quota) {
    PLATFORM_CALL(-1, nameOf(resource), gid);
    return getQuota(resource, true, gid, quota);
}

int QORVQuotaUsrQuotaSet(QORVQuotaResource resource, uid_t uid, unsigned long long quota) {
    PLATFORM_CALL(-1, nameOf(resource), uid, quota);
    return setQuota(resource, false, uid, quota);
}

int QORVQuotaGrpQuotaSet(QORVQuotaResource resource, gid_t gid, unsigned long long quota) {
    PLATFORM_CALL(-1, nameOf(resource), gid, quota);
    return setQuota(resource, true, gid, quota);
}

int QORVQuotaUsrQuotaEnum(QORVQuotaResource resource, QORVQuotaMap& quotas) {
    PLATFORM_CALL(-1, nameOf(resource));
    return enumQuotas(resource, false, quotas);
}

int QORVQuotaGrpQuotaEnum(QORVQuotaResource resource, QORVQuotaMap& quotas) {
    PLATFORM_CALL(-1, nameOf(resource));
    return enumQuotas(resource, true, quotas);
}
