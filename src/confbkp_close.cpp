#include <sqlite3.h>

#include "confbkp_handle.h"

bool confbkp::commit(_tag_qorv_confbkp& h) {
    const int result = runScript(h.db.get(), "END TRANSACTION;");
    if (result != SQLITE_OK) {
        LOG_ERROR("Cann't END TRANSACTION, ret = [%d]", result);
    }
    return result == SQLITE_OK;
}

void QORVConfbkpClose(_tag_qorv_confbkp* h) {
    const std::unique_ptr<_tag_qorv_confbkp> owner(h);
    if (!h) {
        return;
    }
    if (h->db && !sqlite3_get_autocommit(h->db.get())) {
        std::ignore = confbkp::commit(*h);
    }
    if (h->v1fdHandle) {
        unlink(h->szV1TmpPath.c_str());
    }
}
