#include <stdexcept>

#include <qorv/firewall.h>
#include <qorv/process.h>

#include <qorvconf-backup/service/dos.h>

#include "service/network_common.h"
#include "service/network_interface.h"
#include "util/log.h"

using namespace confbkp;

namespace {

std::string DosConfigKey() {
    return "DOS_config";
}

void readSettings(BRIKSZHASH** settings) {
    if (QORVDosConfigExport(settings) < 0) {
        throw std::runtime_error("Failed to QORVDosConfigExport().");
    }
}

void applySettings(BRIKSZHASH* settings) {
    if (QORVDosConfigImport(settings) < 0) {
        throw std::runtime_error("Failed to QORVDosConfigImport().");
    }
}

void restartSecurityRules() {
    if (BRIKCExecl("/etc/fw_security/sysconf/iptables_security.sh", kExecFlags, "restart", nullptr) != 0) {
        throw std::runtime_error("Failed to start DoS.");
    }
}

}  // namespace

int QORVConfbkpDosExport(_tag_qorv_confbkp* h) {
    return jsonRoutine([h] { ExportJsonConfig(h, DosConfigKey(), [] { return ToJsonExport(readSettings); }); },
                       nullptr);
}

int QORVConfbkpDosImport(_tag_qorv_confbkp* h) {
    const auto importer = [](const Json::Value& settings) {
        ToJsonImport(withPlainInterfaceKeys(settings, "interface of the DoS settings"), applySettings);
    };
    return jsonRoutine([&] { ImportJsonConfig(h, DosConfigKey(), importer, noHook, restartSecurityRules); },
                       "Failed to import for DoS");
}

namespace QORV::Backup {

ConfListResult QORVConfbkpDosList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) {
    return listIfInterfacesFit(h, DosConfigKey);
}

}  // namespace QORV::Backup
