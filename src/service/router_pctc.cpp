#include <qorvconf-backup/service/router.h>

#include "service/router_mirror.h"
#include "settings/router_table.h"

using namespace confbkp;

namespace {

constexpr RouterTable kTable{"confbkp_router_parent_traffic_control_table", 1, "Parent & traffic control"};

constexpr MirroredFiles kFiles[] = {
    {"/etc/parental/timectrl.conf", kRestoreAndPrune},
    {"/etc/parental/timectrl.ui.conf", kRestoreAndPrune},
    {"/etc/parental/url_blocker.conf", kRestoreAndPrune},
    {"/usr/qorv/etc/qorvngfw/mark_rule.conf", kRestoreAndPrune},
    {"/usr/qorv/etc/qorvngfw/qos.conf", kRestoreAndPrune},
    {"/usr/qorv/etc/qorvngfw/qos_rules.conf", kRestoreAndPrune},
    {"/usr/qorv/etc/qorvngfw/traffic.conf", kRestoreAndPrune},
    {"/usr/qorv/etc/qorvngfw/traffic.sqlite", kRestoreAndPrune},
    {"/usr/qorv/etc/device.conf", kRestoreAndPrune},
    {"/usr/qorv/etc/dynamic_ctf.conf", kRestoreAndPrune},
    {"/usr/qorv/etc/banddevice.conf", kRestoreAndPrune},
};

}  // namespace

int QORVConfbkpPctcExport(_tag_qorv_confbkp* h) try {
    return checkParameters(h) && writeVersion(h, kTable) ? Mirror(h).backUp(kFiles) : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpPctcImport(_tag_qorv_confbkp* h) try {
    return checkParameters(h) && hasVersion(h, kTable) && Mirror(h).restore(kFiles) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
