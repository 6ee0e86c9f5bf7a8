#include <string_view>

#include <qorvconf-backup/service/cifs.h>
#include <qorvconf-backup/service/service_discovery.h>

#include "settings/settings_record.h"
#include "util/features.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr char kSmb1Label[] = "network:cifs_smb1_enable";
constexpr char kSmb2LargeMtuLabel[] = "network:cifs_smb2_large_mtu_enable";

constexpr std::pair<std::string_view, const char*> kProtocolLabels[] = {
    {"NT1", kSmb1Label},
    {"SMB2", "network:cifs_smb2_enable"},
    {"SMB2_10", kSmb2LargeMtuLabel},
    {"SMB3", "network:cifs_smb3_enable"},
};

// Encryption and signing borrow the three words of FTP's UTF-8 setting.
constexpr char kDisabledLabel[] = "ftp:ftp_utf8_disabled";
constexpr char kAutoLabel[] = "ftp:ftp_utf8_auto";
constexpr char kForcedLabel[] = "ftp:ftp_utf8_forced";

const char* protocolLabel(std::string_view protocol, const char* otherwise) {
    for (const auto& [name, label] : kProtocolLabels) {
        if (name == protocol) {
            return label;
        }
    }
    return otherwise;
}

const char* encryptionLabel(std::string_view encryption) {
    if (encryption == "no") {
        return kDisabledLabel;
    }
    return encryption == "force" ? kForcedLabel : kAutoLabel;
}

const char* signingLabel(int signing) {
    if (signing == kSigningAuto) {
        return kAutoLabel;
    }
    return signing == kSigningForced ? kForcedLabel : kDisabledLabel;
}

void appendGeneral(ServiceNode& node, const ConfbkpCIFSConf& conf) {
    node.appendStr("network:netif_wins", conf.winsServer);
    node.appendMultiLan("network:smb_max_protocol", protocolLabel(conf.maxProtocol, kSmb2LargeMtuLabel));
    node.appendMultiLan("network:smb_min_protocol", protocolLabel(conf.minProtocol, kSmb1Label));
    node.appendMultiLan("network:smb_encrypt_transport", encryptionLabel(conf.advConf.encryptTransport));
    node.appendMultiLan("domain:enable_domain_server_signing", signingLabel(conf.advConf.serverSigning));
    if (!supportsSnapshots().isAbsent()) {
        node.appendOnOff("network:smb_disable_shadow_copy", conf.advConf.disableShadowCopy);
    }
    node.appendOnOff("network:cifs_oplock", !conf.advConf.optimizeDb);
    node.appendOnOff("network:network_lmb_enable", conf.isEnableLocalMasterBrowser);
}

void appendTransferLog(ServiceNode& node, const ConfbkpCIFSConf& conf) {
    Json::Value item = ServiceNode::createInfo("service:service_smb_transfer_log");
    item["value_multi"] = conf.isEnableTransferLog ? "common:enabled" : "common:disabled";
    ServiceNode operations(&item["children"]);
    operations.appendOnOff("service:transfer_log_create", conf.advConf.logCreate);
    operations.appendOnOff("service:transfer_log_delete", conf.advConf.logDelete);
    operations.appendOnOff("service:transfer_log_read", conf.advConf.logRead);
    operations.appendOnOff("service:transfer_log_write", conf.advConf.logWrite);
    operations.appendOnOff("service:transfer_log_rename", conf.advConf.logRename);
    operations.appendOnOff("service:transfer_log_move", conf.advConf.logMove);
    operations.appendOnOff("service:transfer_log_permission_change", conf.advConf.logPermissionChange);
    node.appendJson(item);
}

void appendOptions(ServiceNode& node, const QORVSMBAdvConf& options) {
    node.appendOnOff("network:smb_enable_dirsort", options.dirSort);
    node.appendOnOff("network:smb_enable_vetofile", options.enableVetoFiles);
    node.appendStr("network:smb_vetofile_list", options.vetoFiles);
    node.appendOnOff("network:smb_delete_vetofiles", options.deleteVetoFiles);
    node.appendOnOff("network:smb_enable_symlink", options.symlinks);
    node.appendOnOff("network:smb_enable_widelink", options.widelinks);
    node.appendOnOff("network:smb_enable_msdfs", options.msdfs);
    node.appendOnOff("network:smb_reset_on_zero_vc", options.resetOnZeroVc);
    node.appendOnOff("network:smb_enhance_log", options.level);
    node.appendOnOff("common:apply_default_umask", options.unixMask);
    node.appendOnOff("network:smb_disable_strict_allocate", options.strictAllocate);
    node.appendOnOff("network:qorv_wildcard_search", options.wildcardSearch);
    node.appendOnOff("network:enable_durable_handles", options.durableHandles);
    node.appendOnOff("network:enable_smb2_leases", options.smb2Leases);
    node.appendOnOff("network:smb_enable_qorv_catia", options.catia);
    node.appendOnOff("network:smb_fruit_locking", options.fruitLocking);
    node.appendOnOff("network:smb_access_based_share_enum", options.accessBasedShareEnum);
}

void appendLines(ServiceNode& node, const ConfbkpCIFSConf& conf, const ConfbkpServiceDiscoveryConf& discovery) {
    node.appendOnOff("network:samba_enable", conf.isEnableWinFileService);
    if (conf.isEnableWinFileService) {
        appendGeneral(node, conf);
        appendTransferLog(node, conf);
        appendOptions(node, conf.advConf);
        node.appendOnOff("service:enable_wstransfer", discovery.isEnableWSTransfer);
    }
}

}  // namespace

// One flag of this list is kept among the service-discovery rows.
ConfListResult QORVConfbkpCIFSList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return listRecord<ScopedRecord<ConfbkpCIFSConf, QORVConfbkpCIFSDestory>>(
        h, node, QORVConfbkpCIFSQuery, "QORVConfbkpCIFSQuery() failed", [h](ServiceNode& lines, const auto& conf) {
            return listRecord<ScopedRecord<ConfbkpServiceDiscoveryConf, QORVConfbkpServiceDiscoveryDestory>>(
                h, lines, QORVConfbkpServiceDiscoveryQuery, "QORVConfbkpServiceDiscoveryQuery() failed",
                [&conf](ServiceNode& same, const auto& discovery) { appendLines(same, conf, discovery); });
        });
}

}  // namespace QORV::Backup
