#include <qorvconf-backup/service/hvn_login_backup.h>

#include "settings/config_rows.h"

using namespace confbkp;

namespace QORV::Backup {

ConfListResult QORVConfbkpLoginStyleList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) try {
    return listByPresence(h, selectByKey("HVNLOGINSTYLE_CONF"));
} catch (...) {
    return failOnException(kListAbsent);
}

}  // namespace QORV::Backup
