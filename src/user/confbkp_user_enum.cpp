#include <qorvconf-backup/service/user.h>

#include "account/tables.h"

using namespace confbkp;

int QORVConfbkpUserEnum(_tag_qorv_confbkp* h, BRIKSZLIST** names) try {
    if (!checkArgument(h, "NULL != pConfBkp") || !checkArgument(names && *names, "NULL != ppUserList")) {
        return -1;
    }
    const ListingLog log{
        .failedPush = [] { LOG_ERROR("BRIKCSzListPush() fail. qorverr=[0x%04X %s:%d]", PLATFORM_ERROR); }};
    return listNames(h, kUsers, names, log) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
