// The directory servers that an appliance can reach, and short ways to become their client.
#pragma once

#include <string>

#include <qorv/ldap.h>

namespace standin {

struct Domain {
    std::string name = "CORP";
    std::string dnsName = "corp.example.com";
    std::string dnsServer = "192.0.2.53";
    std::string controller = "192.0.2.10";
    std::string user = "Administrator";
    std::string password = "join-Sesame";
};

struct LdapServer {
    std::string address = "ldap.example.com:636";
    std::string baseDn = "dc=example,dc=com";
    std::string bindDn = "cn=reader,dc=example,dc=com";
    std::string password = "bind-Sesame";
    LdapServerType type = LdapServerType::Other;
};

/// Puts a server on the network, in place of that of the same name or address. It accepts just the account given.
/// Every appliance starts with a default Domain and a default LdapServer in reach.
bool offerDomain(const Domain& domain);
bool offerLdapServer(const LdapServer& server);

/// Leave the other kind of directory first, as an administrator has to.
bool joinDomain(const Domain& domain = {});
bool bindToLdap(const LdapServer& server = {});

}  // namespace standin
