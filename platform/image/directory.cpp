/*
 * Sets up what the appliance needs to meet a Windows domain or an LDAP server, and joins the
 * sample appliance to the latter. The factory step offers both servers and sets DNS; the sample
 * step writes the SSSD profile and then binds.
 */
#include <qorv/domain.h>
#include <qorv/ldap.h>
#include <standin/directory.h>
#include <standin/hash.h>

#include "seed.h"

namespace image {
namespace {

void factory() {
    must(standin::offerDomain({}));
    must(standin::offerLdapServer({}));
    must(QORVNetDNSSet("192.0.2.1"));
    must(QORVWinSetTrustDomain(1));
}

void sample() {
    must(QORVWorkgroupSet("OFFICE"));

    // The filters are keyed by the kind of entry, while the map ties one attribute of a kind to
    // the directory's name for it.
    const BRIKSZHASH filter{{{"passwd", "(objectClass=inetOrgPerson)"}, {"group", "(objectClass=posixGroup)"}}};
    const BRIKSZHASH map{{{"passwd_uid", "sAMAccountName"}}};
    must(QORVLDAPSSSDProfileSet(kSssdProfileConf, &filter, &map));
    must(QORVLDAPConfSectionSetOne(kSssdProfileConf, 0, "domain/example.com", "profile", "customized", "%s = %s\n", 1));

    // The bind info only borrows the strings of this object, so it has to outlive the QORVLDAPBind
    // call.
    const standin::LdapServer server;
    // Each range spans a million ids. They don't overlap, and both start above the local ids of
    // the accounts seed, the highest of which is 65538.
    const QORVLDAP_BIND_INFO info{.server = server.address.c_str(),
                                  .baseDn = server.baseDn.c_str(),
                                  .bindDn = server.bindDn.c_str(),
                                  .password = server.password.c_str(),
                                  .encryption = "yes",
                                  .uidmapMin = 1000000,
                                  .uidmapMax = 1999999,
                                  .gidmapMin = 2000000,
                                  .gidmapMax = 2999999,
                                  .nestingLevel = 3};
    must(QORVLDAPBind(&info));
    must(QORVLDAPSetSMBSupportPAM());
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
