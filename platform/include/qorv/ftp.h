// The FTP and SFTP services. Unless said otherwise, a negative result is a failure.
#pragma once

#include <cstddef>

#include <qorv/strings.h>

/// The bits of QORVFTPConf::mode.
inline constexpr int kFtpPlain = 1;
inline constexpr int kFtpOverTls = 2;

/// The error of QORVFTPConfSet when users are to be confined to their homes while the home service is off.
inline constexpr int kErrFtpNeedsHomes = 0x2A00;

struct QORVFTPConf {
    char port[8];  ///< In decimal.
    char anonymousRoot[492];
    char modifyTimeStd[8];  ///< "local" or "utc".
    int reportsExternalIp;
    int flowControl;
    int uploadLimit;
    int downloadLimit;
    int anonymous;
    int anonymousChroot;
    int passiveLowPort;  ///< 0 when not set, as is the next.
    int passiveHighPort;
    int mode;
    int utf8;
    int connectionsPerAddress;
    int transferLog;
    int fxp;
    int userChroot;
};
static_assert(sizeof(QORVFTPConf) == 564 && offsetof(QORVFTPConf, mode) == 540);

struct QORVSFTPConfig {
    int enable;
    int reserved1[4];
    int port;
    int reserved2;
};
static_assert(sizeof(QORVSFTPConfig) == 28 && offsetof(QORVSFTPConfig, port) == 20);

/// The value of the first argument of QORVSFTPConfigGet.
inline constexpr int kSftpStoredConfig = 1;

inline constexpr size_t kFtpExtIpSize = 16;

/// Whom a chroot rule confines, and the path that stands for that account's own home folder.
inline constexpr int kChrootGroupRule = 0;
inline constexpr int kChrootUserRule = 1;
inline constexpr char kChrootHome[] = "/home";

extern "C" {

int QORVFTPConfGet(QORVFTPConf* conf);
int QORVFTPConfSet(QORVFTPConf conf);
/// 1 when plain FTP, or FTP over TLS, is on, 0 when it is off.
int QORVFTPPureEnableGet();
int QORVFTPSSLEnableGet();

/// Each of these getters gives the setting itself; a switch is 1 or 0.
int QORVFTPTimeOutGet();
int QORVFTPTimeOutSet(int seconds);
int QORVFTPFIPSEnabledGet();
int QORVFTPFIPSEnabledSet(int on);
int QORVFTPASCIIEnabledGet();
int QORVFTPASCIIEnabledSet(int on);
int QORVFTPUmaskEnabledGet();
int QORVFTPUmaskEnabledSet(int on);
int QORVFTPUseUTF8Get();
int QORVFTPUseUTF8Set(int on);

/// The address that passive replies report; empty when there is none.
int QORVFTPGetExtIP(char* address, size_t size);
int QORVFTPSetExtIP(const char* address);

/// Appends the chroot rules, each a line "kind:id:path".
int QORVFTPChrootRuleEnum(BRIKSZLIST** rules);
/// A line that is no such rule fails with kErrBadArgument.
int QORVFTPChrootRuleParse(const char* rule, int* kind, unsigned long* id, char* path, size_t size);
/// Replaces all rules.
int QORVFTPChrootRuleSave(const BRIKSZLIST* rules);
/// Replaces all rules by those that confine the users, comma-separated, to their homes.
int QORVUISetFTPChrootList(const char* names);

/// The record is passed to QORVSFTPConfigFree, which also takes one that is all zero.
int QORVSFTPConfigGet(int source, QORVSFTPConfig* conf);
void QORVSFTPConfigFree(QORVSFTPConfig* conf);
int QORVSFTPConfigSet(const QORVSFTPConfig* conf);
}
