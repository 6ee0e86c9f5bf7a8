#include <qorv/domain.h>
#include <qorv/systemd.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/directory_service.h>
#include <qorvconf-backup/service/domain.h>
#include <qorvconf-backup/service/ldap.h>

#include "util/log.h"
#include "util/outcome.h"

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

// A failed step leaves the other to run: the rest of the restore is worth having without the directory.
StepResult importDomain(_tag_qorv_confbkp* h) {
    LOG_TRACE("CONFBKP_AD IMPORT!");
    const int result = QORVConfbkpADImport(h);
    if (result == 0) {
        return StepResult::Done;
    }
    LOG_ERROR("Failed to QORVConfbkpADImport!");
    if (result == kMembershipUnreadable) {
        return StepResult::Unreadable;
    }
    raiseEvent({EventLevel::Error, result == kDomainNotRestored ? kEventDomainFailed : kEventWorkgroupFailed});
    return StepResult::Failed;
}

bool importLdap(_tag_qorv_confbkp* h) {
    LOG_TRACE("CONFBKP_LDAP IMPORT!");
    if (QORVConfbkpLDAPImport(h) != 0) {
        LOG_ERROR("Failed to QORVConfbkpLDAPImport!");
        raiseEvent({EventLevel::Error, kEventLdapFailed});
        return false;
    }
    return true;
}

}  // namespace

int QORVConfbkpAdLdapImport(_tag_qorv_confbkp* h) try {
    if (!checkArgument(h, "((void *)0) != pConfbkp")) {
        return -1;
    }
    // An appliance is in one directory at most, so the one that it leaves goes first.
    const int domain = CheckBkpWorkgroupOrDomain(h);
    const int ldap = CheckBkpLdap(h);
    const bool isLdapFirst = domain == 1 && ldap == 0;
    if (!isLdapFirst && (domain != 0 || (ldap != 0 && ldap != 1))) {
        LOG_ERROR("Wrong conf with doamin=[%d], ldap=[%d]", domain, ldap);
        return -1;
    }
    if (QORVWinsIsQorvADS() && !stopDomainController()) {
        return -1;
    }
    if (isLdapFirst) {
        return allSucceeded({importLdap(h), !isFailure(importDomain(h))}) ? 0 : -1;
    }
    Outcome outcome;
    // Without the domain's half the order is not known, so the other half waits too.
    if (outcome.note(importDomain(h)) != StepResult::Unreadable) {
        outcome.note(importLdap(h));
    }
    return outcome.result();
} catch (...) {
    return failOnException(-1);
}

int ConfBkpIsRstDomain(_tag_qorv_confbkp* h) {
    return ConfBkpIsRstService(h, kRoutine) && CheckBkpWorkgroupOrDomain(h) != 0;
}

int ConfBkpIsRstLdap(_tag_qorv_confbkp* h) {
    return ConfBkpIsRstService(h, kRoutine) && CheckBkpLdap(h) != 0;
}
