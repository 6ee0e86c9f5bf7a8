#include <qorvconf-backup/service/group.h>

#include "confbkp_handle.h"
#include "service/settings_record.h"

using namespace confbkp;

int QORVConfbkpGroupEnum(_tag_qorv_confbkp* h, BRIKSZLIST** names) try {
    if (!checkParameters(h && names && *names)) {
        return -1;
    }
    const auto rows = query(h, Sql("select name from %s", orEmpty(h->szGroupTable)));
    if (!rows) {
        return -1;
    }
    int rowNumber = 0;
    for (const Row& row : *rows) {
        ++rowNumber;
        if (!row.at(0)) {
            LOG_ERROR("Got a bad group name in row = %d.", rowNumber);
            return -1;
        }
        if (BRIKCSzListPush(names, row.at(0)) < 0) {
            LOG_ERROR("BRIKCSzListPush error. qorverr=0x%04X", BRIKCErrGet());
            return -1;
        }
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
