#include <qorv/domain.h>
#include <qorv/systemd.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/directory_service.h>
#include <qorvconf-backup/service/domain.h>
#include <qorvconf-backup/service/ldap.h>

#include "util/log.h"

using namespace confbkp;

namespace {

constexpr char kRoutine[] = "workgroup_domain_ldap";
constexpr char kControllerUnit[] = "pkgctl-Harrowdeep";

constexpr uint32_t kEventDomainFailed = 0x12100117;
constexpr uint32_t kEventWorkgroupFailed = 0x12100118;
constexpr uint32_t kEventLdapFailed = 0x12100119;

bool stopDomainController() {
    if (!QORVCSystemdStop(kControllerUnit)) {
        LOG_ERROR("fail to stop pkgctl-Lumencrest");
        return false;
    }
    if (!QORVCSystemdDisableInGenerator(kControllerUnit)) {
        LOG_ERROR("fail to disable pkgctl-Lumencrest");
        return false;
    }
    return true;
}

// False only for a backup that cannot be read: the rest of the restore is worth having without the directory.
bool importDomain(_tag_qorv_confbkp* h) {
    LOG_TRACE("CONFBKP_AD IMPORT!");
    const int result = QORVConfbkpADImport(h);
    if (result == 0) {
        return true;
    }
    LOG_ERROR("Failed to QORVConfbkpADImport!");
    if (result == kMembershipUnreadable) {
        return false;
    }
    raiseEvent({EventLevel::Error, result == kDomainNotRestored ? kEventDomainFailed : kEventWorkgroupFailed});
    return true;
}

void importLdap(_tag_qorv_confbkp* h) {
    LOG_TRACE("CONFBKP_LDAP IMPORT!");
    if (QORVConfbkpLDAPImport(h) != 0) {
        LOG_ERROR("Failed to QORVConfbkpLDAPImport!");
        raiseEvent({EventLevel::Error, kEventLdapFailed});
    }
}

}  // namespace

int QORVConfbkpAdLdapImport(_tag_qorv_confbkp* h) try {
    if (!checkArgument(h, "((void *)0) != pConfbkp") || (QORVWinsIsQorvADS() && !stopDomainController())) {
        return -1;
    }
    // An appliance is in one directory at most, so the one that it leaves goes first.
    const int domain = CheckBkpWorkgroupOrDomain(h);
    const int ldap = CheckBkpLdap(h);
    if (domain == 1 && ldap == 0) {
        importLdap(h);
        return importDomain(h) ? 0 : -1;
    }
    if (domain != 0 || (ldap != 0 && ldap != 1)) {
        LOG_ERROR("Wrong conf with doamin=[%d], ldap=[%d]", domain, ldap);
        return -1;
    }
    if (!importDomain(h)) {
        return -1;
    }
    importLdap(h);
    return 0;
} catch (...) {
    return failOnException(-1);
}

int ConfBkpIsRstDomain(_tag_qorv_confbkp* h) {
    return ConfBkpIsRstService(h, kRoutine) && CheckBkpWorkgroupOrDomain(h) != 0;
}

int ConfBkpIsRstLdap(_tag_qorv_confbkp* h) {
    return ConfBkpIsRstService(h, kRoutine) && CheckBkpLdap(h) != 0;
}
