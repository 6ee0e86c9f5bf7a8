#include <stdexcept>

#include <qorv/firewall.h>
#include <qorv/process.h>

#include <qorvconf-backup/service/tc.h>

#include "service/network_common.h"
#include "service/network_interface.h"
#include "util/log.h"

using namespace confbkp;

namespace {

std::string TCConfigKey() {
    return "TC_config";
}

void readRules(BRIKSZHASH** rules) {
    if (QORVFwTcConfigExport(rules) < 0) {
        throw std::runtime_error("Failed to QORVFwTcConfigExport().");
    }
}

void applyRules(BRIKSZHASH* rules) {
    if (QORVFwTcConfigImport(rules) < 0) {
        throw std::runtime_error("Failed to QORVFwTcConfigImport().");
    }
}

void stop() {
    if (BRIKCExec("/usr/qorv/bin/qorvtc_common", "stop", nullptr, nullptr, nullptr) < 0) {
        logWarning("Failed to stop TC.");
    }
}

void start() {
    if (QORVFwTcRestart("/etc/tc") < 0) {
        throw std::runtime_error("Failed to start TC.");
    }
}

}  // namespace

int QORVConfbkpTCExport(_tag_qorv_confbkp* h) {
    return jsonRoutine([h] { ExportJsonConfig(h, TCConfigKey(), [] { return ToJsonExport(readRules); }); }, nullptr);
}

int QORVConfbkpTCImport(_tag_qorv_confbkp* h) {
    const auto importer = [](const Json::Value& rules) {
        ToJsonImport(withPlainInterfaceKeys(rules, "interface of the traffic control rules"), applyRules);
    };
    return jsonRoutine([&] { ImportJsonConfig(h, TCConfigKey(), importer, stop, start); }, "Failed to import for TC");
}

namespace QORV::Backup {

ConfListResult QORVConfbkpTCList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) {
    return listIfInterfacesFit(h, TCConfigKey);
}

}  // namespace QORV::Backup
