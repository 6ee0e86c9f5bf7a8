#include <stdexcept>

#include <qorv/network_config.h>

#include <qorvconf-backup/service/static_route.h>

#include "service/network_common.h"
#include "service/network_interface.h"
#include "util/log.h"

using namespace confbkp;

namespace {

std::string StaticRouteConfigKey() {
    return "STATIC_ROUTE_config";
}

// Routes that are stored but not in effect are no restore; one family does not depend on the other.
void refreshRoutes() {
    qorvnetwork::network::StaticRoute routes;
    const bool isIpv4Refreshed = OR_LOG(routes.RefreshIpv4Rules() >= 0, "Failed to refresh IPv4 static route.");
    const bool isIpv6Refreshed = OR_LOG(routes.RefreshIpv6Rules() >= 0, "Failed to refresh IPv6 static route.");
    if (!isIpv4Refreshed || !isIpv6Refreshed) {
        throw std::runtime_error("the routes are not in effect");
    }
}

}  // namespace

int QORVConfbkpStaticRouteExport(_tag_qorv_confbkp* h) {
    return jsonRoutine([h] { ExportJsonConfig(h, StaticRouteConfigKey(), qorv::network::StaticRouteConfigExport); },
                       "Failed to export config from static route");
}

int QORVConfbkpStaticRouteImport(_tag_qorv_confbkp* h) {
    return jsonRoutine(
        [h] {
            ImportJsonConfig(h, StaticRouteConfigKey(), qorv::network::StaticRouteConfigImport, noHook, refreshRoutes);
        },
        "Failed to import for static route");
}

namespace QORV::Backup {

ConfListResult QORVConfbkpStaticRouteList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) {
    return listIfInterfacesFit(h, StaticRouteConfigKey);
}

}  // namespace QORV::Backup
