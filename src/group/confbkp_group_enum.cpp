#include <qorvconf-backup/service/group.h>

#include "account/tables.h"
#include "settings/settings_record.h"

using namespace confbkp;

int QORVConfbkpGroupEnum(_tag_qorv_confbkp* h, BRIKSZLIST** names) try {
    if (!checkParameters(h && names && *names)) {
        return -1;
    }
    const ListingLog log{.failedPush = [] { LOG_ERROR("BRIKCSzListPush error. qorverr=0x%04X", BRIKCErrGet()); }};
    return listNames(h, kGroups, names, log) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
