/*
 * Collects the names of the shares in a backup into a string list. The entry point picks the
 * reader by format: a stream descriptor of 0 or more selects the walk over stream records, a
 * negative one the query on the share table. Names pushed before a failure stay in the list.
 */
#include <qorvconf-backup/record_stream.h>

#include "share/share_record.h"

using namespace confbkp;

namespace {

bool QORVConfbkpShareEnumV3(_tag_qorv_confbkp* h, BRIKSZLIST** names) {
    const auto rows = query(h, Sql("select share_name from confbkp_share_tb"));
    if (!rows) {
        return false;
    }
    int number = 0;
    for (const Row& row : *rows) {
        ++number;
        if (!row["share_name"]) {
            LOG_ERROR("Got a bad share name in row = %d.", number);
            return false;
        }
        if (BRIKCSzListPush(names, row["share_name"]) < 0) {
            LOG_ERROR("BRIKCSzListPush error. qorverr=0x%04X", BRIKCErrGet());
            return false;
        }
    }
    return true;
}

bool QORVConfbkpShareEnumV1(_tag_qorv_confbkp* h, BRIKSZLIST** names) {
    BackupShare rec;
    bool isNameLost = false;
    // A true from the callback ends the walk, so it stops at the first name that cannot be pushed.
    // isNameLost then tells this apart from a walk that could not read the stream.
    const bool isRead = walkStreamShares(h, rec, [&] { return isNameLost = BRIKCSzListPush(names, rec.name) < 0; });
    if (isNameLost) {
        LOG_PLATFORM_ERROR("BRIKCSzListPush() failed");
    }
    return isRead && !isNameLost;
}

}  // namespace

int QORVConfbkpShareEnum(_tag_qorv_confbkp* h, BRIKSZLIST** names) try {
    if (!checkParameters(h && names)) {
        return -1;
    }
    const bool isStream = ConfBkpV1fdGet(h) >= 0;
    if (!(isStream ? QORVConfbkpShareEnumV1(h, names) : QORVConfbkpShareEnumV3(h, names))) {
        LOG_ERROR("%s() failed", isStream ? "QORVConfbkpShareEnumV1" : "QORVConfbkpShareEnumV3");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
