// Membership of a Windows network: a workgroup or a domain. Unless said otherwise, a negative result is a failure.
#pragma once

#include <cstddef>

#include <qorv/strings.h>

enum class WinsMode : int { Workgroup = 0, Domain = 1 };

/// Leaving a domain needs only the mode and the workgroup's name.
struct QORVWINS_JOIN {
    WinsMode mode;
    const char* name;
    const char* user;
    const char* password;
    char controller[128];
    char dnsName[256];
    char netbiosName[128];
};

extern "C" {

/// Non-zero for a member of a domain, and for its controller.
int QORVWinsIsJoined();
/// Non-zero when this appliance is the domain's controller.
int QORVWinsIsQorvADS();
/// Non-zero for a member of a domain that has a realm.
int QORVWinsADSJoined();

int QORVWorkgroupGet(char* name, size_t size);
int QORVWorkgroupSet(const char* name);

/// Joins or leaves. A join needs the domain's DNS server to be set, and an appliance that is not bound to LDAP.
int QORVWinsJoinDomain(const QORVWINS_JOIN* request);
/// Records the mode for the next start of the Windows services.
int QORVWinsSetDomainConfig(WinsMode mode);
/// The account with which the domain was joined; empty texts outside a domain.
int QORVWinsGetAuthUser(char* domain, size_t domainSize, char* user, size_t userSize, char* password,
                        size_t passwordSize);

/// Non-zero when the accounts of trusted domains are accepted.
int QORVWinIsEnableTrustDomain();
int QORVWinSetTrustDomain(int on);

/// Appends the domain's groups and users that administer this appliance.
int QORVGroupDomainAdminListGet(BRIKSZLIST** groups, BRIKSZLIST** users);
/// Replaces both lists; NULL puts a list back to what a join leaves.
int QORVWinsDomainSetAdminList(const BRIKSZLIST* groups, const BRIKSZLIST* users);
/// Adds the domain's own administrator group.
int QORVWinsDomainAddAdminGroup();

/// The preferred DNS server, an IPv4 address; an empty text stands for none.
int QORVNetDNSGet(char* address, size_t size);
int QORVNetDNSSet(const char* address);
}
