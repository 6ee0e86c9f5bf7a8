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

int QORVConfbkpTCExport(_tag_qorv_confbkp* h) try {
    ExportJsonConfig(h, TCConfigKey(), [] { return ToJsonExport(readRules); });
    return 0;
} catch (...) {
    return -1;
}

int QORVConfbkpTCImport(_tag_qorv_confbkp* h) try {
    const auto importer = [](const Json::Value& rules) { ToJsonImport(rules, applyRules); };
    ImportJsonConfig(h, TCConfigKey(), importer, stop, start);
    return 0;
} catch (...) {
    LOG_ERROR("Failed to import for TC: %s", exceptionText());
    return -1;
}

namespace QORV::Backup {

ConfListResult QORVConfbkpTCList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) {
    return listIfInterfacesFit(h, TCConfigKey);
}

}  // namespace QORV::Backup
