#include <algorithm>

#include <qorvconf-backup/service/nfs.h>

#include "service/nfs.h"
#include "settings/settings_record.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr int kKibibyte = 1024;

void appendSize(ServiceNode& node, const char* label, int bytes, bool inKibibytes) {
    if (inKibibytes) {
        node.appendStr(label, (std::to_string(bytes / kKibibyte) + "KB").c_str());
    } else {
        node.appendInt(label, bytes);
    }
}

ConfListResult appendLines(ServiceNode& node, const ConfbkpNFSConf& conf) {
    const auto kerberos = supportsNfsKerberos();
    if (kerberos.isUnknown()) {
        return kListError;
    }
    node.appendOnOff("nfs:nfs_enable", conf.isEnableNFS);
    node.appendOnOff("nfs:nfs_enable_version_4", conf.v4Enable);
    node.appendStr("nfs:nfs_v4_domain", conf.idMap->domain);
    node.appendOnOff("common:apply_default_umask", conf.defUnixEnable);
    node.appendOnOff("nfs:nfs_custom_port", conf.customPortEnable);
    node.appendInt("nfs:nfs_statd_port", conf.statdPort);
    node.appendInt("nfs:nfs_nlm_port", conf.nlmPort);

    const bool inKibibytes = std::min(conf.readSize, conf.writeSize) > kKibibyte;
    appendSize(node, "nfs:nfs_prefer_read_size", conf.readSize, inKibibytes);
    appendSize(node, "nfs:nfs_prefer_write_size", conf.writeSize, inKibibytes);
    if (kerberos.isFound()) {
        node.appendStr("nfs:nfs_krb5_principal", conf.principal);
    }
    return kListPresent;
}

}  // namespace

ConfListResult QORVConfbkpNFSList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return listRecord<ScopedRecord<ConfbkpNFSConf, QORVConfbkpNFSDestory>>(h, node, QORVConfbkpNFSQuery,
                                                                           "QORVConfbkpNFSQuery() failed", appendLines);
}

}  // namespace QORV::Backup
