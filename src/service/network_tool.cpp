#include <qorvconf-backup/service/router.h>

#include "service/router_mirror.h"
#include "settings/router_table.h"

using namespace confbkp;

namespace {

constexpr RouterTable kTable{"confbkp_router_network_tool_table", 1, "Network tools"};

constexpr char kWakeOnLanDatabase[] = "/usr/qorv/etc/networktool/wol.db";
constexpr MirroredFiles kFiles[] = {{kWakeOnLanDatabase}};

}  // namespace

int QORVConfbkpNetworktoolExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h) || !writeVersion(h, kTable)) {
        return -1;
    }
    const int result = Mirror(h).backUp(kFiles);
    if (result != 0) {
        LOG_ERROR("cp config failure: %s", kWakeOnLanDatabase);
    }
    return result;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpNetworktoolImport(_tag_qorv_confbkp* h) try {
    return checkParameters(h) && hasVersion(h, kTable) && Mirror(h).restore(kFiles) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
