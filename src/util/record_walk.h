#pragma once

#include <qorvconf-backup/record_stream.h>

#include "confbkp_handle.h"

namespace confbkp {

/// Makes each record of an old stream the current one and passes its id to visit, until that gives something other
/// than 0, which is then the result. 0 at the end of the stream; -1, with a log line, at a damaged record.
template <class Visit>
int walkRecords(_tag_qorv_confbkp* h, Visit visit, Where where = Where()) {
    for (long id = 0; ConfBkpGetNextFd(h, &id) == 0;) {
        if (const int result = visit(id); result != 0) {
            return result;
        }
    }
    if (h->v1IsDamaged) {
        LOG_ERROR_AT(where, "The record stream is damaged or cut short");
        return -1;
    }
    return 0;
}

}  // namespace confbkp
