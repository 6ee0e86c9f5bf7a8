#include "service/network_interface.h"

#include <stdexcept>

#include <qorv/network_config.h>
#include <qorv/process.h>
#include <qorv/system.h>
#include <qorv/systemd.h>

#include <qorvconf-backup/service/network_interface.h>

#include "service/network_common.h"
#include "util/outcome.h"
#include "util/strings.h"

using namespace confbkp;

namespace {

constexpr char kNetworkScript[] = "/etc/rc.network";
constexpr char kUnit[] = "qorvnetd";
constexpr unsigned kSettleSeconds = 5;

std::string NetworkInterfaceConfigKey() {
    return "NETWORK_INTERFACE_config";
}

// A stop that fails is made good by the start that follows it; a start that fails fails the import, which still
// tries the rest of the start.
void stopNetwork() {
    if (BRIKCExec(kNetworkScript, "stop", nullptr, nullptr, nullptr) < 0) {
        LOG_ERROR("Failed to rc.network stop.");
    }
    BRIKCSleep(kSettleSeconds);
    if (!QORVCSystemdStop(kUnit)) {
        LOG_ERROR("Failed to stop [%s],qorverr=[0x%04X %s:%d]", kUnit, PLATFORM_ERROR);
    }
}

void startNetwork(Outcome& units) {
    units.note(OR_LOG(QORVCSystemdStart(kUnit), "Failed to start [%s],qorverr=[0x%04X %s:%d]", kUnit, PLATFORM_ERROR));
    if (BRIKCExec(kNetworkScript, "start", nullptr, nullptr, nullptr) < 0) {
        throw std::runtime_error("Failed to rc.network start.");
    }
    BRIKCSleep(kSettleSeconds);
}

// No post-hook follows a failed importer, and an appliance whose network stays stopped is out of reach.
void applyOrRestartNetwork(const Json::Value& settings, Outcome& units) try {
    qorv::network::NetworkInterfaceConfigImport(settings);
} catch (...) {
    try {
        startNetwork(units);
    } catch (...) {
        logException();
    }
    throw;
}

}  // namespace

namespace confbkp {

Answer<> doInterfacesFit(_tag_qorv_confbkp* h) noexcept {
    if (const auto found = listConfig(h, NetworkInterfaceConfigKey()); found != QORV::Backup::kListPresent) {
        return found == QORV::Backup::kListAbsent ? Answer<>::absent() : Answer<>::unknown();
    }
    try {
        return Answer<>::of(qorv::network::NetworkInterfaceConfigSupport(QueryConfig(h, NetworkInterfaceConfigKey())));
    } catch (...) {
        LOG_ERROR("Failed to check the network interfaces of the backup: %s", exceptionText());
        return Answer<>::unknown();
    }
}

bool NetworkInterfaceSupport(_tag_qorv_confbkp* h) noexcept {
    return doInterfacesFit(h).isFound();
}

QORV::Backup::ConfListResult listByFit(_tag_qorv_confbkp* h) noexcept {
    const auto fit = doInterfacesFit(h);
    if (fit.isUnknown()) {
        return QORV::Backup::kListError;
    }
    return fit.isFound() ? QORV::Backup::kListPresent : QORV::Backup::kListAbsent;
}

QORV::Backup::ConfListResult listIfInterfacesFit(_tag_qorv_confbkp* h, std::string (*configKey)()) noexcept {
    const auto found = listConfig(h, configKey());
    return found == QORV::Backup::kListPresent ? listByFit(h) : found;
}

}  // namespace confbkp

int QORVConfbkpNetworkInterfaceExport(_tag_qorv_confbkp* h) {
    return jsonRoutine(
        [h] { ExportJsonConfig(h, NetworkInterfaceConfigKey(), qorv::network::NetworkInterfaceConfigExport); },
        "Failed to export config from network interface");
}

int QORVConfbkpNetworkInterfaceImport(_tag_qorv_confbkp* h) {
    Outcome units;
    const int result = jsonRoutine(
        [h, &units] {
            ImportJsonConfig(
                h, NetworkInterfaceConfigKey(),
                [&units](const Json::Value& settings) { applyOrRestartNetwork(settings, units); }, stopNetwork,
                [&units] { startNetwork(units); });
        },
        "Failed to import for network interface");
    return units.succeeded() ? result : -1;
}

namespace QORV::Backup {

ConfListResult QORVConfbkpNetworkInterfaceList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) {
    return listByFit(h);
}

bool QORVConfbkpNetworkInterfaceConfGet(_tag_qorv_confbkp* h, Json::Value& out) try {
    out = qorv::network::NetworkInterfaceRedirectCheck(QueryConfig(h, NetworkInterfaceConfigKey()));
    return true;
} catch (...) {
    LOG_ERROR("Failed to get network interface config.");
    return false;
}

}  // namespace QORV::Backup
