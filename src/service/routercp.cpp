#include <qorvconf-backup/service/router.h>
#include <qorvconf-backup/service/routercp.h>

#include "service/router_mirror.h"
#include "settings/router_table.h"
#include "util/outcome.h"
#include "util/system.h"

using namespace confbkp;

namespace {

constexpr RouterTable kTable{"confbkp_router_localnetwork_table", 2, "Network config"};
constexpr char kUpnpUnit[] = "miniupnpd-handler";

// A router has these only once their feature has been used.
constexpr const char* kOptionalFolders[] = {"/etc/sysconfig/miniupnpd", "/etc/portforward/routerpf",
                                            "/etc/sysconfig/pppoe-relay"};

// In the order of a restore.
constexpr MirroredFiles kFiles[] = {
    {"/usr/qorv/etc/wifi/wifi_topology_router_brcm"},
    {"/usr/qorv/etc/wifi/wifi_topology_bridge_brcm"},
    {"/usr/qorv/etc/wifi/wifi_topology_client_brcm"},
    filesIn("/etc/sysconfig/network-scripts", "ifcfg-", kRestoreAndPrune),
    {"/etc/iproute2/config/resolv4.conf"},
    {"/etc/iproute2/config/resolv6.conf"},
    {"/etc/ppp/pppoe.conf"},
    {"/etc/ppp/options"},
    {"/etc/ppp/pap-secrets"},
    {"/etc/sysconfig/networking/port_trigger", kRestoreAndPrune},
    {"/etc/iproute2/config/static-table-rule", kRestoreAndPrune},
    {"/etc/dhcpd/dhcpd-static-static.conf"},
    {"/etc/dhcpd/dhcpd-static-static.info"},
    {"/etc/dhcpd/dhcpdStatic.ori"},
    filesIn("/etc/dhcpc", "dhcpcd-", kRestoreAndKeep),
    filesIn("/etc/sysconfig/networking", "ipv6-", kRestoreAndKeep),
    filesIn("/var/lib/usbmodem", "usbmodem.profile.", kRestoreAndPrune),
    {"/usr/qorv/etc/qorvvpnclient/pptp/pptpclient.conf", kRestoreAndPrune},
    {"/usr/qorv/etc/qorvvpnclient/l2tp/l2tpclient.conf", kRestoreAndPrune},
    {"/usr/qorv/etc/qorvvpnclient/openvpn/ovpnclient.conf", kRestoreAndPrune},
    filesIn("/usr/qorv/etc/qorvvpnclient/pptp", "connect_", kRestoreAndPrune),
    filesIn("/usr/qorv/etc/qorvvpnclient/pptp", "options_", kRestoreAndPrune),
    filesIn("/usr/qorv/etc/qorvvpnclient/l2tp", "connect_", kRestoreAndPrune),
    filesIn("/usr/qorv/etc/qorvvpnclient/l2tp", "options_", kRestoreAndPrune),
    filesIn("/usr/qorv/etc/qorvvpnclient/openvpn", "ca_", kRestoreAndPrune),
    filesIn("/usr/qorv/etc/qorvvpnclient/openvpn", "client_", kRestoreAndPrune),
    filesIn("/etc/dhcpd", "wpad-", kRestoreAndPrune),
    filesIn("/etc/sysconfig/miniupnpd", "upnp-", kRestoreAndPrune),
    {"/usr/qorv/etc/igmp.conf"},
    {"/usr/qorv/gogoc/bin/gogoc.conf"},
    {"/etc/portforward/routerpf/rule.conf", kRestoreAndPrune},
    {"/etc/portforward/routerpf/dmz.conf", kRestoreAndPrune},
    filesIn("/etc/sysconfig/pppoe-relay", nullptr, kRestoreAndPrune, kEnumAllFiles),
};

bool exportRows(_tag_qorv_confbkp* h) {
    const Answer<> upnp = isUnitEnabled(kUpnpUnit);
    if (upnp.isUnknown()) {
        return false;
    }
    SettingBatch batch(kTable.name);
    batch.add(kUpnpUnit, upnp.isFound() ? "yes" : "no");
    batch.add(kVersionKey, kTable.version);
    return createTable(h, kTable.name) && writeRows(h, batch);
}

bool setUpnpUnit(const std::vector<StoredSetting>& settings) {
    Outcome outcome;
    for (const auto& [key, value] : settings) {
        if (key == kUpnpUnit && !outcome.note(setUnitInGenerator(kUpnpUnit, value == "yes"))) {
            LOG_ERROR("Fail to set runkey %s", kUpnpUnit);
        }
    }
    return outcome.succeeded();
}

}  // namespace

int QORVConfbkpRouterCpExec(const char* source, const char* destination) try {
    return checkParameters(source && destination) ? runCopy(source, destination) : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterCpBackup(const char* livePath, _tag_qorv_confbkp* h) try {
    return checkParameters(livePath && h) ? Mirror(h).backUpFile(livePath) : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterCpRestore(const char* livePath, _tag_qorv_confbkp* h) try {
    return checkParameters(livePath && h) && Mirror(h).restoreFile(livePath) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterRmIfNotExist(const char* livePath, _tag_qorv_confbkp* h) try {
    return checkParameters(livePath && h) && Mirror(h).removeUnlessMirrored(livePath) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterCpBackupFiles(const char* filter, const char* liveFolder, _tag_qorv_confbkp* h, int type) try {
    const MirroredFiles files = filesIn(liveFolder, filter, kRestoreAndKeep, type);
    return checkParameters(liveFolder && h) && Mirror(h).backUpFolder(files) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterCpRestoreFiles(const char* filter, const char* liveFolder, _tag_qorv_confbkp* h, int type,
                                    int mode) try {
    const MirroredFiles files = filesIn(liveFolder, filter, mode, type);
    return checkParameters(liveFolder && h) && Mirror(h).restoreFolder(files) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterCpExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    if (const int result = Mirror(h).backUp(kFiles); result != 0) {
        return result;
    }
    return exportRows(h) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterCpImport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h) || !hasVersion(h, kTable)) {
        return -1;
    }
    const auto settings = loadTable(h, kTable.name);
    if (!settings) {
        return -1;
    }
    // The files are restored also when the unit could not be switched.
    Outcome outcome;
    outcome.note(setUpnpUnit(*settings));
    for (const char* folder : kOptionalFolders) {
        if (const int result = makeFolders(folder); result != 0) {
            return result;
        }
    }
    outcome.note(Mirror(h).restore(kFiles));
    return outcome.result();
} catch (...) {
    return failOnException(-1);
}
