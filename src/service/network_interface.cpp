#include "service/network_interface.h"

#include <stdexcept>

#include <qorv/network_config.h>
#include <qorv/process.h>
#include <qorv/system.h>
#include <qorv/systemd.h>

#include <qorvconf-backup/service/network_interface.h>

#include "service/network_common.h"
#include "util/strings.h"

using namespace confbkp;

namespace {

constexpr char kNetworkScript[] = "/etc/rc.network";
constexpr char kUnit[] = "qorvnetd";
constexpr unsigned kSettleSeconds = 5;

std::string NetworkInterfaceConfigKey() {
    return "NETWORK_INTERFACE_config";
}

void stopNetwork() {
    if (BRIKCExec(kNetworkScript, "stop", nullptr, nullptr, nullptr) < 0) {
        LOG_ERROR("Failed to rc.network stop.");
    }
    BRIKCSleep(kSettleSeconds);
    QORVCSystemdStop(kUnit);
}

void startNetwork() {
    QORVCSystemdStart(kUnit);
    if (BRIKCExec(kNetworkScript, "start", nullptr, nullptr, nullptr) < 0) {
        throw std::runtime_error("Failed to rc.network start.");
    }
    BRIKCSleep(kSettleSeconds);
}

// No post-hook follows a failed importer, and an appliance whose network stays stopped is out of reach.
void applyOrRestartNetwork(const Json::Value& settings) try {
    qorv::network::NetworkInterfaceConfigImport(settings);
} catch (...) {
    try {
        startNetwork();
    } catch (...) {
        logException();
    }
    throw;
}

}  // namespace

namespace confbkp {

std::optional<bool> doInterfacesFit(_tag_qorv_confbkp* h) noexcept {
    if (const auto found = listConfig(h, NetworkInterfaceConfigKey()); found != QORV::Backup::kListPresent) {
        return found == QORV::Backup::kListAbsent ? std::optional(false) : std::nullopt;
    }
    try {
        return qorv::network::NetworkInterfaceConfigSupport(QueryConfig(h, NetworkInterfaceConfigKey()));
    } catch (...) {
        LOG_ERROR("Failed to check the network interfaces of the backup: %s", exceptionText());
        return std::nullopt;
    }
}

bool NetworkInterfaceSupport(_tag_qorv_confbkp* h) noexcept {
    return doInterfacesFit(h).value_or(false);
}

QORV::Backup::ConfListResult listByFit(_tag_qorv_confbkp* h) noexcept {
    const auto fit = doInterfacesFit(h);
    if (!fit) {
        return QORV::Backup::kListError;
    }
    return *fit ? QORV::Backup::kListPresent : QORV::Backup::kListAbsent;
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
    return jsonRoutine(
        [h] { ImportJsonConfig(h, NetworkInterfaceConfigKey(), applyOrRestartNetwork, stopNetwork, startNetwork); },
        "Failed to import for network interface");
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
