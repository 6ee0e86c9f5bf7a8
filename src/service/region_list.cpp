#include <qorvconf-backup/service/region.h>

#include "settings/config_rows.h"

using namespace confbkp;

namespace QORV::Backup {

ConfListResult QORVConfbkpRegionList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) try {
    return listByPresence(h, selectByPrefix("REGION_"));
} catch (...) {
    return failOnException(kListAbsent);
}

}  // namespace QORV::Backup
