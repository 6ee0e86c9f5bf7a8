/*
 * Configures FTP, SFTP and their shared bandwidth plan. Each step passes whole structs, in which a
 * field that isn't named is zero, and then sets the options that have a call of their own.
 */
#include <qorv/bandwidth_global.h>
#include <qorv/ftp.h>
#include <qorv/systemd.h>

#include "seed.h"

namespace image {
namespace {

void factory() {
    must(QORVFTPConfSet({.port = "21", .modifyTimeStd = "utc", .utf8 = 1}));
    must(QORVFTPTimeOutSet(300));
    // The four setters share one signature, which lets the list hold them as function pointers;
    // each is called with 0.
    for (const auto set : {QORVFTPFIPSEnabledSet, QORVFTPASCIIEnabledSet, QORVFTPUmaskEnabledSet, QORVFTPUseUTF8Set}) {
        must(set(0));
    }
    must(QORVFTPSetExtIP(""));
    // Only the port is named, so enable stays 0 and SFTP is off.
    const QORVSFTPConfig sftp{.port = 22};
    must(QORVSFTPConfigSet(&sftp));
    const QORVBandwidthGlobalConf bandwidth{.service = kGlobalBandwidthFtp};
    must(QORVBandwidthGlobalConfSet(&bandwidth));
}

void sample() {
    must(QORVSystemdEnable("ftpd"));
    // The passive range holds 100 ports, 55600 to 55699 inclusive. The mode joins two flags, so
    // that both plain FTP and FTP over TLS are on.
    must(QORVFTPConfSet({.port = "2121",
                         .anonymousRoot = "photo",
                         .modifyTimeStd = "local",
                         .reportsExternalIp = 1,
                         .flowControl = 1,
                         .uploadLimit = 500,
                         .downloadLimit = 2000,
                         .anonymous = 1,
                         .anonymousChroot = 1,
                         .passiveLowPort = 55600,
                         .passiveHighPort = 55699,
                         .mode = kFtpPlain | kFtpOverTls,
                         .utf8 = 1,
                         .connectionsPerAddress = 8,
                         .transferLog = 1}));
    must(QORVFTPTimeOutSet(900));
    must(QORVFTPFIPSEnabledSet(1));
    must(QORVFTPUmaskEnabledSet(1));
    must(QORVFTPUseUTF8Set(1));
    must(QORVFTPSetExtIP("203.0.113.21"));
    const QORVSFTPConfig sftp{.enable = 1, .port = 2115};
    must(QORVSFTPConfigSet(&sftp));
    const QORVBandwidthGlobalConf bandwidth{.service = kGlobalBandwidthFtp, .isEnabled = 1, .plan = "office hours"};
    must(QORVBandwidthGlobalConfSet(&bandwidth));

    // The text is split at the spaces into four rules. In these, 1 stands before a user id and 0
    // before the id of the staff group. The list belongs to this step, which frees it once the
    // rules are saved.
    BRIKSZLIST* rules = BRIKCSzListAlloc(0);
    must(BRIKCStrSep("1:1028:/home 0:65536:/home 1:1027:/documents 1:1026:/home", " ", &rules));
    must(QORVFTPChrootRuleSave(rules));
    BRIKCSzListFree(rules);
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
