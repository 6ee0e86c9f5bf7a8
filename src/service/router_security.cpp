#include <algorithm>

#include <qorvconf-backup/service/router.h>

#include "service/router_mirror.h"
#include "settings/router_table.h"
#include "util/system.h"

using namespace confbkp;

namespace {

constexpr RouterTable kTable{"confbkp_router_security_table", 1, "Security"};

constexpr const char* kKeys[] = {"hvntimeout", "autoblock_expriedday", "autoblock_attempts", "autoblock_attempt_min"};

constexpr MirroredFiles kFiles[] = {
    {"/etc/firewall/global.conf", kRestoreAndPrune},
    {"/etc/fw_security/global.conf", kRestoreAndKeep},
    {"/etc/qorvautoblock.db", kRestoreAndPrune},
};

bool exportRows(_tag_qorv_confbkp* h) {
    SettingBatch batch(kTable.name);
    for (const char* key : kKeys) {
        const auto stored = readSetting(kSystemSettings, key);
        if (!stored.isFound()) {
            LOG_ERROR("Fail to get value, from %s, key=%s", kSystemSettings, key);
            return false;
        }
        batch.add(key, *stored);
    }
    batch.add(kVersionKey, kTable.version);
    return createTable(h, kTable.name) && writeRows(h, batch);
}

bool importRow(const StoredSetting& setting) {
    if (!importKey(nullptr, setting, kKeys)) {
        LOG_ERROR("Fail to set key %s & value %s", setting.key.c_str(), setting.value.c_str());
        return false;
    }
    return true;
}

}  // namespace

int QORVConfbkpSecurityExport(_tag_qorv_confbkp* h) try {
    return checkParameters(h) && exportRows(h) ? Mirror(h).backUp(kFiles) : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpSecurityImport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h) || !hasVersion(h, kTable)) {
        return -1;
    }
    const auto settings = loadTable(h, kTable.name);
    return settings && std::ranges::all_of(*settings, importRow) && Mirror(h).restore(kFiles) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
