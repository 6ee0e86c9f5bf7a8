#include <qorvconf-backup/service/security.h>

#include "settings/config_rows.h"

using namespace confbkp;

namespace QORV::Backup {

ConfListResult QORVConfbkpSecurityList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) try {
    return listByPresence(h, selectByKey("SECURITY_"));
} catch (...) {
    return failOnException(kListAbsent);
}

}  // namespace QORV::Backup
