#include <qorvconf-backup/service/user.h>

#include "confbkp_handle.h"

using namespace confbkp;

int QORVConfbkpUserEnum(_tag_qorv_confbkp* h, BRIKSZLIST** names) try {
    if (!checkArgument(h, "NULL != pConfBkp") || !checkArgument(names && *names, "NULL != ppUserList")) {
        return -1;
    }
    const auto rows = query(h, Sql("select name from %s", orEmpty(h->szUserTable)));
    if (!rows) {
        return -1;
    }
    int rowNumber = 0;
    for (const Row& row : *rows) {
        ++rowNumber;
        if (!row.at(0)) {
            LOG_ERROR("Fail to get name, i=[%d]", rowNumber);
            return -1;
        }
        if (BRIKCSzListPush(names, row.at(0)) < 0) {
            LOG_ERROR("BRIKCSzListPush() fail. qorverr=[0x%04X %s:%d]", PLATFORM_ERROR);
            return -1;
        }
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
