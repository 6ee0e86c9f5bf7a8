#include <algorithm>

#include <qorv/system.h>
#include <qorv/terminal.h>

#include <qorvconf-backup/service/router.h>
#include <qorvconf-backup/service/snmp.h>
#include <qorvconf-backup/service/w3_setting.h>

#include "service/router_mirror.h"
#include "settings/router_table.h"
#include "util/system.h"

using namespace confbkp;
using QORV::Backup::QORVW3ConfStore;

namespace {

constexpr RouterTable kTable{"confbkp_router_adm_table", 2, "administration"};

constexpr const char* kKeys[] = {"net_topology", "upgradetype", "ntpdate_server", "timezone", "language",
                                 "maillang",     "codepage",    "country_code",   "runSSDP"};

struct OptionalKey {
    const char* key;
    const char* fallback;
};

constexpr OptionalKey kOptionalKeys[] = {{"led_mode", "normal"}, {"ssh_port", "22"}};

constexpr char kShellKey[] = "ssh-shell";
constexpr char kHostnameKey[] = "hostname";
constexpr char kShellService[] = "shell";

constexpr MirroredFiles kFiles[] = {{"/etc/led_control.conf", kRestoreAndPrune}};

bool addOwnRows(SettingBatch& batch) {
    for (const auto& [key, fallback] : kOptionalKeys) {
        const auto stored = readSetting(kSystemSettings, key);
        if (stored.isUnknown()) {
            LOG_ERROR("Fail to get value, from %s, key=%s", kSystemSettings, key);
            return false;
        }
        batch.add(key, stored.valueOr(fallback));
    }
    // After the port, so that a restore starts the daemon on the restored one.
    const int isShellRegistered = QORVServiceSSHIsRegister(kShellService);
    if (isShellRegistered < 0) {
        LOG_PLATFORM_ERROR("QORVServiceSSHIsRegister(%s) failed", kShellService);
        return false;
    }
    batch.add(kShellKey, isShellRegistered ? "yes" : "no");

    char hostname[kHostnameSize] = "";
    if (QORVLnxGetHostname(hostname) != 1) {
        LOG_ERROR("Fail to get hostname");
        return false;
    }
    batch.add(kHostnameKey, hostname);
    batch.add(kVersionKey, kTable.version);
    return true;
}

bool exportRows(_tag_qorv_confbkp* h) {
    SettingBatch batch(kTable.name);
    if (!exportKeys(h, kTable.name, kSystemSettings, kKeys, /*allowEmpty=*/false) || !addOwnRows(batch)) {
        return false;
    }
    const Owned<sql_cmd_list, SQLCmdListFree> webRows(SQLCmdListAlloc());
    if (!webRows) {
        LOG_ERROR("SQLCmdListAlloc() failed");
        return false;
    }
    if (!QORVW3ConfStore(kTable.name).ToCmd(webRows.get()) || !batch.write(h) || SQLCmdListExec(h, webRows.get()) < 0) {
        LOG_ERROR("Fail to write into db");
        return false;
    }
    return true;
}

bool openShell() {
    if (QORVServiceSSHRegister(kShellService, "pts") < 0) {
        LOG_ERROR("Fail to register shell");
        return false;
    }
    if (QORVServiceSSHSSHDStart() < 0) {
        LOG_ERROR("Fail to restart sshd");
        return false;
    }
    return true;
}

bool closeShell() {
    if (QORVServiceSSHUnRegister(kShellService) < 0) {
        LOG_ERROR("Fail to unregister shell");
        return false;
    }
    if (QORVServiceSSHSSHDStop() < 0) {
        LOG_ERROR("Fail to stop servicecfg %s", kShellKey);
        return false;
    }
    return true;
}

bool importRow(const StoredSetting& setting) {
    const auto& [key, value] = setting;
    for (const OptionalKey& optional : kOptionalKeys) {
        if (!importKey(nullptr, setting, {&optional.key, 1})) {
            LOG_ERROR("Fail to import optional key %s & value %s", key.c_str(), value.c_str());
            return false;
        }
    }
    if (!importKey(nullptr, setting, kKeys)) {
        LOG_ERROR("Fail to import key %s & value %s", key.c_str(), value.c_str());
        return false;
    }
    if (key == kHostnameKey && QORVLnxSetHostname(value.c_str()) < 0) {
        LOG_ERROR("Fail to set key %s & value %s", key.c_str(), value.c_str());
        return false;
    }
    if (key == kShellKey) {
        return value == "yes" ? openShell() : closeShell();
    }
    return true;
}

bool importRows(_tag_qorv_confbkp* h) {
    const auto rows = query(h, Sql("SELECT * FROM '%q';", kTable.name));
    const auto settings = rows ? settingsIn(*rows) : std::nullopt;
    if (!settings || !std::ranges::all_of(*settings, importRow)) {
        return false;
    }
    tag_SQLResult table = rows->table();
    return QORVW3ConfStore(kTable.name).Restore(QORVW3ConfStore::kWwwSetting, table);
}

}  // namespace

int QORVConfbkpAdmExport(_tag_qorv_confbkp* h) try {
    return checkParameters(h) && exportRows(h) ? Mirror(h).backUp(kFiles) : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpAdmImport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h) || !hasVersion(h, kTable) || !importRows(h)) {
        return -1;
    }
    const bool areFilesRestored = Mirror(h).restore(kFiles);
    if (QORVConfbkpSNMPImport(h) != 0) {
        LOG_ERROR("QORVConfbkpSNMPImport() failed");
        return -1;
    }
    return areFilesRestored ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
