#include <stdexcept>

#include <qorv/firewall.h>
#include <qorv/system.h>

#include <qorvconf-backup/service/firewall.h>

#include "service/network_common.h"
#include "service/network_interface.h"
#include "util/log.h"
#include "util/strings.h"

using namespace confbkp;

namespace {

std::string FirewallConfigKey() {
    return "FIREWALL_config";
}

void switchOff(FW::QORVFW& firewall) {
    if (!firewall.fwDisable()) {
        throw std::runtime_error("Failed to switch the firewall off");
    }
}

// Only once it is off indeed: until then the administrator would be told what did not happen.
void announceSwitchedOff() {
    if (QORVSysNotifySendNotifictionEx("FwDisableAfterRestore", StringHash().get(), 1) != 0) {
        LOG_ERROR("Failed to send firewall notification");
    }
}

void exportRules(_tag_qorv_confbkp* h) {
    FW::QORVFW_JSON_DB database;
    ExportJsonConfig(h, FirewallConfigKey(), [&] {
        Json::Value config;
        database.exportConfig(config);
        return config;
    });
}

void importRules(_tag_qorv_confbkp* h) {
    FW::QORVFW firewall;
    FW::QORVFW_JSON_DB database;
    bool wasOn = false;
    const auto importer = [&](const Json::Value& config) {
        wasOn = config["config_firewall_settings"]["status"] == true;
        database.importConfig(config);
    };
    // The backup's rules were made for another network: they go in while the firewall is off, and it stays off, also
    // when the imported settings switched it on.
    const auto switchOffBefore = [&] { switchOff(firewall); };
    const auto switchOffAfter = [&] {
        switchOff(firewall);
        if (wasOn) {
            announceSwitchedOff();
        }
    };
    ImportJsonConfig(h, FirewallConfigKey(), importer, switchOffBefore, switchOffAfter);
}

}  // namespace

int QORVConfbkpFirewallExport(_tag_qorv_confbkp* h) {
    return jsonRoutine([h] { exportRules(h); }, nullptr);
}

int QORVConfbkpFirewallImport(_tag_qorv_confbkp* h) {
    return jsonRoutine([h] { importRules(h); }, "Failed to import for firewall");
}

namespace QORV::Backup {

ConfListResult QORVConfbkpFirewallList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) {
    return listIfInterfacesFit(h, FirewallConfigKey);
}

}  // namespace QORV::Backup
