#include <algorithm>

#include <qorv/ddns.h>
#include <qorv/online.h>
#include <qorv/process.h>
#include <qorv/systemd.h>

#include <qorvconf-backup/service/ddns.h>

#include "settings/settings_record.h"
#include "settings/whole_file.h"
#include "util/file.h"
#include "util/outcome.h"
#include "util/system.h"

using namespace confbkp;

namespace {

constexpr FileRow kFiles[] = {
    {"DDNS_conf", "/etc/ddns.conf"},
    {"DDNS_provider", "/etc/ddns_provider.conf"},
};

constexpr char kUpdateKey[] = "ddns_update";

// The maker's own provider takes updates only from a system that is logged in to an online account.
bool disableMakersRecords() {
    return OR_LOG(
        BRIKCExecl("/usr/qorv/sbin/qorvddnsinfo", kExecFlags, "--set-record-disable", "Tallwick", nullptr) == 0,
        "failed to turn off Tallwick DDNS");
}

bool switchDaemon(const char* unit, const char* description, bool on) {
    return OR_LOG(on ? QORVSystemdEnable(unit) : QORVSystemdDisable(unit), "Failed to %s %s", on ? "enable" : "disable",
                  description);
}

// Every step is taken whatever an earlier one gave.
bool followRestoredRecords() {
    const bool isMakersDone = QORVConfbkpDDNSIsLoginZelm() || disableMakersRecords();
    const int isWanted = QORVDDNSIsServiceEnable();
    const int isHeartbeatWanted = QORVDDNSIsHeartbeatEnable();
    if (isWanted < 0 || isHeartbeatWanted < 0) {
        LOG_PLATFORM_ERROR("Failed to read the restored ddns records");
        return false;
    }
    return allSucceeded(
        {isMakersDone, switchDaemon("ddnsd", "ddns service", isWanted != 0),
         OR_LOG(setSystemFlag(kUpdateKey, isWanted != 0), "Failed to set key %s in qorvinfo.conf", kUpdateKey),
         switchDaemon("heartbeatd", "ddns heartbeat service", isHeartbeatWanted != 0)});
}

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): callers link against this signature.
bool QORVConfbkpDDNSReadFile(std::string path, std::string& out) try { return readWholeFile(path, out); } catch (...) {
    return failOnException(false);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): callers link against this signature.
bool QORVConfbkpDDNSWriteFile(std::string path, std::string text) try {
    return writeWholeFile(path, text, kSecretFile);
} catch (...) {
    return failOnException(false);
}

bool QORVConfbkpDDNSQuery(_tag_qorv_confbkp* h, const char* key, std::string& out) try {
    return moveFound(storedText(h, key), out);
} catch (...) {
    return failOnException(false);
}

bool QORVConfbkpDDNSIsSupported(_tag_qorv_confbkp* h) try {
    return std::ranges::any_of(kFiles, [h](const FileRow& file) { return storedText(h, file.key).isFound(); });
} catch (...) {
    return failOnException(false);
}

bool QORVConfbkpDDNSIsLoginZelm() try {
    _tag_zelm_INFO_ account{};
    return QORVZELMAccountGet(&account) >= 0;
} catch (...) {
    return failOnException(false);
}

int QORVConfbkpDDNSExport(_tag_qorv_confbkp* h) try { return exportFiles(h, kFiles, readWholeFile); } catch (...) {
    return failOnException(-1);
}

int QORVConfbkpDDNSImport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    Outcome outcome;
    bool isAnyFound = false;
    for (const FileRow& file : kFiles) {
        const auto stored = storedText(h, file.key);
        isAnyFound = isAnyFound || stored.isFound();
        outcome.note(stored.isFound() ? QORVConfbkpDDNSWriteFile(file.path, *stored) : stored.isKnown());
    }
    if (isAnyFound) {
        outcome.note(followRestoredRecords());
    }
    return outcome.result();
} catch (...) {
    return failOnException(-1);
}

namespace QORV::Backup {

ConfListResult QORVConfbkpDDNSList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) try {
    const auto& [records, providers] = kFiles;
    return listByRows(storedText(h, records.key), storedText(h, providers.key));
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
