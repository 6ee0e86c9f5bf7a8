// The routine "ftp": FTP, FTP over TLS and SFTP.
#pragma once

#include <qorvconf-backup/port_range.h>
#include <qorvconf-backup/service_node.h>

/// The value of a flag that the backup is too old to hold.
inline constexpr int kFtpFlagAbsent = -1;

/// A text is NULL when the backup has no such row.
struct ConfbkpFTPConf {
    int isEnableFTP;
    int port;
    int lowPort;  ///< The passive range; 0 when not set.
    int highPort;
    int isReportInPSAV;
    char* szExtIP;
    int isEnableUTF8;
    int isUseUTF8;  ///< UTF-8 is forced.
    int isEnableLog;
    int mode;  ///< Bit 0: plain FTP. Bit 1: FTP over TLS.
    int limitConnection;
    int isEnableFlowControl;  ///< May be kFtpFlagAbsent.
    int uploadLimit;
    int downloadLimit;
    int isChroot;
    char* szChrootList;      ///< The oldest form of the chroot rules: user names, comma-separated.
    char* szChrootUidList;   ///< The next form: their uids.
    char* szChrootRuleList;  ///< The present form: the rules of the platform, one a line.
    int isEnableAnon;
    int isEnableAnonChroot;  ///< May be kFtpFlagAbsent.
    char* szChrootAnon;
    int isEnableFXP;
    int isEnableSFTP;
    int isEnableBandwidthLimit;
    int timeout;
    int sftpPort;
    int isEnableFIPS;
    int isEnableASCII;
    int isEnableUmask;
    char szBandwidthPlan[256];
    char szModifyTimeStd[8];
};

extern "C" {

/// Fills a cleared record from a backup; a number without a row is 0 unless the record says otherwise. The caller
/// passes the record to Destory, whatever the outcome.
QORVCONF_API int QORVConfbkpFTPQuery(_tag_qorv_confbkp* h, ConfbkpFTPConf* conf);
QORVCONF_API int QORVConfbkpFTPDestory(ConfbkpFTPConf* conf);
QORVCONF_API int QORVConfbkpFTPExport(_tag_qorv_confbkp* h);
/// Run it after the accounts were restored. It changes nothing when another service holds the backup's FTP port.
QORVCONF_API int QORVConfbkpFTPImport(_tag_qorv_confbkp* h);
/// Appends the FTP port, the passive range and the SFTP port when the backup has FTP on.
QORVCONF_API int QORVConfbkpFTPPortGet(_tag_qorv_confbkp* h, ConfbkpPortRange** head);
}

namespace QORV::Backup {

QORVCONF_API ConfListResult QORVConfbkpFTPList(_tag_qorv_confbkp* h, ServiceNode& node);

}  // namespace QORV::Backup
