#include "service/firewall.h"

#include <qorv/firewall.h>

#include <qorvconf-backup/service/firewall.h>

#include "service/network_common.h"
#include "service/network_interface.h"
#include "util/log.h"

using namespace confbkp;

std::string confbkp::FirewallConfigKey() {
    return "FIREWALL_config";
}

int QORVConfbkpFirewallExport(_tag_qorv_confbkp* h) try {
    FW::QORVFW_JSON_DB database;
    ExportJsonConfig(h, FirewallConfigKey(), [&] {
        Json::Value config;
        database.exportConfig(config);
        return config;
    });
    return 0;
} catch (...) {
    return -1;
}

int QORVConfbkpFirewallImport(_tag_qorv_confbkp* h) try {
    FW::QORVFW firewall;
    FW::QORVFW_JSON_DB database;
    const auto importer = [&](const Json::Value& config) { database.importConfig(config); };
    // Afterwards too, because the imported settings may have switched it on.
    const auto switchOff = [&] { firewall.fwDisable(); };
    ImportJsonConfig(h, FirewallConfigKey(), importer, switchOff, switchOff);
    return 0;
} catch (...) {
    LOG_ERROR("Failed to import for firewall: %s", exceptionText());
    return -1;
}

namespace QORV::Backup {

ConfListResult QORVConfbkpFirewallList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) {
    return listIfInterfacesFit(h, FirewallConfigKey);
}

}  // namespace QORV::Backup
