#include <fstream>
#include <iomanip>

#include <qorvconf-backup/service/router.h>

#include "service/router_mirror.h"
#include "settings/router_table.h"
#include "util/file.h"

using namespace confbkp;

namespace {

constexpr RouterTable kTable{"confbkp_router_wifi_table", 1, "wifi"};

struct Band {
    const char* name;
    const char* interface;
    const char* table;
};

constexpr Band kBands[] = {
    {"2.4G", "wlan0", kTable.name},
    {"5G", "wlan1", "confbkp_router_wifi5g_table"},
};

// clang-format off
constexpr const char* kKeys[] = {
    "guest_enabled", "driver", "preamble_type", "guest_shutdown_time", "ssid", "guest_encryption", "guest_display_ssid",
    "guest_allow_access_http_https_only", "encryption", "guest_schedule", "mac_filter_policy", "reg_mode",
    "guest_ap_isolation", "ap_enable_wps_ap_pin", "schedule", "security", "guest_allow_access_guest", "auth_server_ip",
    "auth_server_Port", "display_ssid", "ap_enable_wps", "tx_power", "schedule_enabled", "guest_allow_access_lan",
    "key_rotation", "password", "guest_security", "pmf_mode", "ap_isolation", "mode", "bandwidth", "channel",
    "guest_password", "enabled", "auth_server_shared_secret", "guest_schedule_enabled", "guest_ssid",
};
// clang-format on

constexpr MirroredFiles kFiles[] = {{"/etc/hostapd/mac_filter/mf.conf", kRestoreAndPrune}};

std::optional<std::string> macAddressOf(const std::string& interface) {
    std::ifstream file("/sys/class/net/" + interface + "/address");
    if (!file) {
        LOG_ERROR("Failed to open");
        return std::nullopt;
    }
    std::string address;
    if (!(file >> std::setw(kBssidSize - 1) >> address)) {
        LOG_ERROR("fail to read bssid");
        return std::nullopt;
    }
    return address;
}

std::optional<std::string> accessPointFileOf(const char* interface) {
    const auto address = macAddressOf(interface);
    if (!address) {
        LOG_ERROR("Fialed to get BSSID");
        return std::nullopt;
    }
    return "/usr/qorv/etc/wifi/wifi_ap_" + *address;
}

int handOut(const std::optional<std::string>& text, std::span<char> buffer) {
    if (!text || !checkArgument(text->size() < buffer.size(), "the buffer is large enough")) {
        return -1;
    }
    assignText(buffer, *text);
    return 0;
}

bool exportBand(_tag_qorv_confbkp* h, const Band& band) {
    const auto path = accessPointFileOf(band.interface);
    if (!path) {
        LOG_ERROR("Fialed to get %s conf", band.name);
        return false;
    }
    return exportKeys(h, band.table, path->c_str(), kKeys, /*allowEmpty=*/true);
}

// Left to the platform's key writer, a new file would show its passphrases to everybody.
bool createIfMissing(const std::string& path) {
    if (!BRIKCFileExist(path.c_str()) && !replaceFile(path, "", kSecretFile)) {
        LOG_ERROR("Failed to create [%s], err=[%m]", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int QORVConfbkpGetBSSID(char* bssid, const char* interface) try {
    return checkParameters(bssid && interface) ? handOut(macAddressOf(interface), {bssid, kBssidSize}) : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpGetWifiConf(char* path, size_t size, const char* interface) try {
    return checkParameters(path && interface) ? handOut(accessPointFileOf(interface), {path, size}) : -1;
} catch (...) {
    return failOnException(-1);
}

int setWiFiConf(_tag_qorv_confbkp* h, const char* interface, const char* table) try {
    const auto settings = checkParameters(h && interface && table) ? loadTable(h, table) : std::nullopt;
    if (!settings) {
        return -1;
    }
    const auto path = accessPointFileOf(interface);
    if (!path) {
        LOG_ERROR("Fialed to get WiFi conf");
        return -1;
    }
    if (!settings->empty() && !createIfMissing(*path)) {
        return -1;
    }
    for (const StoredSetting& setting : *settings) {
        if (!importKey(path->c_str(), setting, kKeys)) {
            LOG_ERROR("Fail to import optional key %s & value %s", setting.key.c_str(), kHidden);
            return -1;
        }
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterWifiExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    for (const Band& band : kBands) {
        if (!exportBand(h, band)) {
            return -1;
        }
    }
    return writeVersion(h, kTable) && Mirror(h).backUp(kFiles) == 0 ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterWifiImport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h) || !hasVersion(h, kTable)) {
        return -1;
    }
    for (const Band& band : kBands) {
        if (setWiFiConf(h, band.interface, band.table) < 0) {
            LOG_ERROR("Failed to set WiFi%s", band.name);
            return -1;
        }
    }
    return Mirror(h).restore(kFiles) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
