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

void refreshRoutes() {
    qorvnetwork::network::StaticRoute routes;
    if (routes.RefreshIpv4Rules() < 0) {
        LOG_ERROR("Failed to refresh IPv4 static route.");
    }
    if (routes.RefreshIpv6Rules() < 0) {
        LOG_ERROR("Failed to refresh IPv6 static route.");
    }
}

}  // namespace

int QORVConfbkpStaticRouteExport(_tag_qorv_confbkp* h) try {
    ExportJsonConfig(h, StaticRouteConfigKey(), qorv::network::StaticRouteConfigExport);
    return 0;
} catch (...) {
    LOG_ERROR("Failed to export config from static route: %s", exceptionText());
    return -1;
}

int QORVConfbkpStaticRouteImport(_tag_qorv_confbkp* h) try {
    ImportJsonConfig(h, StaticRouteConfigKey(), qorv::network::StaticRouteConfigImport, noHook, refreshRoutes);
    return 0;
} catch (...) {
    LOG_ERROR("Failed to import for static route: %s", exceptionText());
    return -1;
}

namespace QORV::Backup {

ConfListResult QORVConfbkpStaticRouteList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) {
    return listIfInterfacesFit(h, StaticRouteConfigKey);
}

}  // namespace QORV::Backup
