#include <string_view>

#include <qorv/ftp.h>

#include <qorvconf-backup/service/ftp.h>

#include "settings/settings_record.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

void appendPorts(ServiceNode& node, const ConfbkpFTPConf& conf) {
    constexpr int kSshPort = 22;
    constexpr char kSftpPort[] = "confbackup:confbkp_sftp_port";
    constexpr char kPassiveRange[] = "ftp:ftp_pasv_port_range";

    node.appendInt("ftp:ftp_port", conf.port);
    if (conf.sftpPort == kSshPort) {
        node.appendMultiLan(kSftpPort, "ftp:sftp_ssh_same_port");
    } else {
        node.appendInt(kSftpPort, conf.sftpPort);
    }
    if (conf.lowPort != 0 || conf.highPort != 0) {
        node.appendStr(kPassiveRange, (std::to_string(conf.lowPort) + " ~ " + std::to_string(conf.highPort)).c_str());
    } else {
        node.appendMultiLan(kPassiveRange, "service:service_dl_default_port");
    }
    node.appendOnOff("ftp:ftp_pasv_ext_ip", conf.isReportInPSAV);
}

const char* utf8Label(const ConfbkpFTPConf& conf) {
    if (!conf.isEnableUTF8) {
        return "ftp:ftp_utf8_disabled";
    }
    return conf.isUseUTF8 ? "ftp:ftp_utf8_forced" : "ftp:ftp_utf8_auto";
}

void appendLimits(ServiceNode& node, const ConfbkpFTPConf& conf) {
    constexpr char kFlowControl[] = "ftp:ftp_flow_ctrl";

    node.appendInt("ftp:ftp_enable_max_conn_per_ip", conf.limitConnection);
    if (conf.isEnableFlowControl != kFtpFlagAbsent) {
        node.appendOnOff(kFlowControl, conf.isEnableFlowControl);
    }
    if (conf.uploadLimit == 0 && conf.downloadLimit == 0) {
        node.appendOnOff(kFlowControl, 0);
    } else {
        node.appendInt("ftp:ftp_max_upload", conf.uploadLimit);
        node.appendInt("ftp:ftp_max_download", conf.downloadLimit);
    }
}

void appendAnonymous(ServiceNode& node, const ConfbkpFTPConf& conf) {
    constexpr char kAnonymousChroot[] = "ftp:ftp_anonymous_chroot";

    node.appendOnOff("ftp:ftp_anonymous", conf.isEnableAnon);
    if (!conf.isEnableAnon) {
        return;
    }
    if (conf.isEnableAnonChroot == kFtpFlagAbsent) {
        node.appendStr(kAnonymousChroot, conf.szChrootAnon);
    } else {
        node.appendOnOff(kAnonymousChroot, conf.isEnableAnonChroot);
        node.appendStr("ftp:ftp_root_dir", conf.szChrootAnon);
    }
}

void appendDetails(ServiceNode& node, const ConfbkpFTPConf& conf) {
    appendPorts(node, conf);
    node.appendMultiLan("ftp:ftp_utf8_desc", utf8Label(conf));
    node.appendOnOff("ftp:ftp_xferlog", conf.isEnableLog);
    appendLimits(node, conf);
    node.appendOnOff("ftp:ftp_user_chroot", conf.isChroot);
    appendAnonymous(node, conf);
    node.appendOnOff("common:apply_default_umask", conf.isEnableUmask);
    node.appendOnOff("ftp:fxp_enable", conf.isEnableFXP);
    node.appendOnOff("ftp:fips_enable", conf.isEnableFIPS);
    node.appendInt("ftp:ftp_timeout", conf.timeout);
    node.appendOnOff("bandwidth:bandwidth_enable", conf.isEnableBandwidthLimit);
    node.appendOnOff("ftp:ftp_support_ascii_mode", conf.isEnableASCII);
    if (const std::string_view standard = conf.szModifyTimeStd; standard == "local" || standard == "utc") {
        node.appendMultiLan("ftp:ftp_modify_time_std", standard == "local" ? "ftp:ftp_local_time" : "ftp:ftp_utc_time");
    }
}

void appendLines(ServiceNode& node, const ConfbkpFTPConf& conf) {
    const int mode = conf.isEnableFTP ? conf.mode : 0;
    node.appendOnOff("ftp:ftp_enable", mode & kFtpPlain);
    node.appendOnOff("ftp:ftpes_enabled", mode & kFtpOverTls);
    node.appendOnOff("ftp:sftp_enabled", conf.isEnableSFTP);
    if (conf.isEnableFTP) {
        appendDetails(node, conf);
    }
}

}  // namespace

ConfListResult QORVConfbkpFTPList(_tag_qorv_confbkp* h, ServiceNode& node) {
    return listRecord<ScopedRecord<ConfbkpFTPConf, QORVConfbkpFTPDestory>>(h, node, QORVConfbkpFTPQuery,
                                                                           "QORVConfbkpFTPQuery() failed", appendLines);
}

}  // namespace QORV::Backup
