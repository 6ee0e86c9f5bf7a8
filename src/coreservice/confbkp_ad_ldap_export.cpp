#include <qorvconf-backup/service/directory_service.h>
#include <qorvconf-backup/service/domain.h>
#include <qorvconf-backup/service/ldap.h>

#include "util/log.h"

int QORVConfbkpAdLdapExport(_tag_qorv_confbkp* h) {
    if (QORVConfbkpADExport(h) < 0) {
        LOG_ERROR("QORVConfbkpADExport() failed");
        return -1;
    }
    if (QORVConfbkpLDAPExport(h) < 0) {
        LOG_ERROR("QORVConfbkpLDAPExport() failed");
        return -1;
    }
    return 0;
}

int QORVConfEmptyExport(_tag_qorv_confbkp* /*h*/) {
    return 0;
}
