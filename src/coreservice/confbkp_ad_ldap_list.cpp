#include <qorvconf-backup/service/directory_service.h>

#include "coreservice/confbkp_ad.h"
#include "coreservice/confbkp_ldap.h"
#include "util/strings.h"

using namespace confbkp;
using namespace std::string_view_literals;

namespace QORV::Backup {
namespace {

// Exactly one of TLS and SASL wrapping counts as encryption.
const char* encryptionLabel(const ConfbkpADConf& conf) {
    const bool usesSasl = orEmpty(conf.szClientLdapSaslWrapping) != "plain"sv;
    const bool usesTls = orEmpty(conf.szLdapSsl) == "start tls"sv && conf.isLdapSslAds;
    if (usesSasl == usesTls) {
        return "ldap:no_ssl";
    }
    return usesTls ? "ldap:with_ssl" : "ldap:with_sasl";
}

const char* encryptionLabel(const ConfbkpLDAPConf& conf) {
    const std::string_view setting = orEmpty(conf.szEncrypt);
    if (setting == "yes") {
        return "ldap:with_ssl";
    }
    return setting == "start_tls" ? "ldap:with_tls" : "ldap:no_ssl";
}

void listDomain(const ConfbkpADConf& conf, ServiceNode& node) {
    node.appendStr("network:wnds_domain", conf.szName);
    node.appendStr("network:domain_option_dns", conf.szDNS);
    node.appendMultiLan("directory_service:domain_manage_mode",
                        conf.manageMode ? "directory_service:domain_ou_mode" : "directory_service:trust_domain_mode");
    node.appendStr("network:domain_kdc_ip", conf.szDCIP);
    node.appendStr("network:domain_option_dc_netbios", conf.szNetBIOS);
    node.appendStr("network:domain_option_dc_fqdn", conf.szFQDN);
    node.appendOnOff("directory_service:domain_update_period", *orEmpty(conf.szSchedule) != '\0');
    node.appendOnOff("network:domain_options_sync_time_enable", conf.isSyncNTP);
    node.appendOnOff("domain:enable_rpc_enum_usergroup", conf.smbAdvConf.rpcEnum);
    node.appendOnOff("domain:direct_connect_trust", conf.isWinbindDirectConnectTrust);
    node.appendMultiLan("domain:encrypt_ad_ldap", encryptionLabel(conf));
    node.appendInt("domain:domain_nested_group", conf.smbAdvConf.nestedGroups);
    node.appendStr("network:domain_set_admin", conf.szDomainAdminGroups);
}

void listProfile(const std::string& name, ServiceNode& node) {
    Json::Value line = ServiceNode::createInfo("ldap:profile_title");
    line["value_multi"] = "ldap:profile_" + name;
    if (name != kStandardProfile && name != kCustomizedProfile) {
        // For a page that has no translation of this profile's name.
        line["value_multi_default"] = "ldap:profile_customized";
    }
    node.appendJson(line);
}

void listBinding(const ConfbkpLDAPConf& conf, ServiceNode& node) {
    node.appendStr("ldap:ldap_server", conf.szServerAddr);
    node.appendMultiLan("ldap:security_type", encryptionLabel(conf));
    node.appendStr("ldap:base_dn", conf.szBaseDN);
    listProfile(conf.szProfile, node);
    node.appendOnOff("ldap:smb_support_pam", conf.isEnableCIFS_PAP);
    node.appendOnOff("ldap:idmap_support", conf.uidmapMin != 0 || conf.gidmapMin != 0);
    node.appendOnOff("directory_service:expand_nested_groups", conf.nestedGroupLevel != 0);
    if (conf.nestedGroupLevel != 0) {
        node.appendInt("directory_service:nested_groups_level", static_cast<int>(conf.nestedGroupLevel));
    }
}

void appendAd(ServiceNode& node, const ConfbkpADConf& conf) {
    if (conf.isDomain) {
        listDomain(conf, node);
    } else {
        node.appendStr("network:wnds_group", conf.szName);
    }
}

void appendLdap(ServiceNode& node, const ConfbkpLDAPConf& conf) {
    node.appendOnOff("ldap:enable_ldap_client", conf.isEnableLDAP);
    if (conf.isEnableLDAP) {
        listBinding(conf, node);
    }
}

}  // namespace

ConfListResult QORVConfbkpAdList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return listRecord<AdConf>(h, node, QORVConfbkpADQuery, "QORVConfbkpADQuery() failed", appendAd);
}

ConfListResult QORVConfbkpLdapList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return listRecord<LdapConf>(h, node, QORVConfbkpLDAPQuery, "QORVConfbkpLDAPQuery() failed", appendLdap);
}

// The node is always offered; it is incomplete when either half of the backup cannot be read.
ConfListResult QORVConfbkpAdLdapList(_tag_qorv_confbkp* h, ServiceNode& node) {
    const ConfListResult domain = QORVConfbkpAdList(h, node);
    const ConfListResult ldap = QORVConfbkpLdapList(h, node);
    return domain == kListError || ldap == kListError ? kListError : kListPresent;
}

bool QORVConfbkpIsEnableDomain(_tag_qorv_confbkp* h) {
    return CheckBkpWorkgroupOrDomain(h) == 1;
}

}  // namespace QORV::Backup
