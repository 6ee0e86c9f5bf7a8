#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>

#include <qorv/ftp.h>
#include <qorv/keyfile.h>
#include <qorv/user.h>
#include <standin/control.h>
#include <standin/ports.h>
#include <standin/record.h>

using namespace standin;

namespace {

constexpr char kService[] = "ftp";
constexpr char kConf[] = "ftp.service";
constexpr char kTimeOut[] = "ftp.timeout";
constexpr char kFips[] = "ftp.fips";
constexpr char kAscii[] = "ftp.ascii";
constexpr char kUmask[] = "ftp.umask";
constexpr char kForceUtf8[] = "ftp.force_utf8";
constexpr char kExternalIp[] = "ftp.external_ip";
constexpr char kChrootRules[] = "ftp.chroot_rules";
constexpr char kSftpConf[] = "sftp.service";

#define OPTION(member) RECORD_MEMBER(QORVFTPConf, member)
// clang-format off
constexpr Member kMembers[] = {
    OPTION(port), OPTION(anonymousRoot), OPTION(modifyTimeStd), OPTION(reportsExternalIp), OPTION(flowControl),
    OPTION(uploadLimit), OPTION(downloadLimit), OPTION(anonymous), OPTION(anonymousChroot), OPTION(passiveLowPort),
    OPTION(passiveHighPort), OPTION(mode), OPTION(utf8), OPTION(connectionsPerAddress), OPTION(transferLog),
    OPTION(fxp), OPTION(userChroot),
};
// clang-format on
#undef OPTION
constexpr Member kSftpMembers[] = {RECORD_MEMBER(QORVSFTPConfig, enable), RECORD_MEMBER(QORVSFTPConfig, port)};

int numberOf(const char* setting) {
    int value = 0;
    return getSetting(setting, &value) < 0 ? -1 : value;
}

int storedMode() {
    return kSettings.get(kConf)["mode"].asInt();
}

// A service that is off may be without a port.
bool isListeningPort(int port, bool isOn) {
    return isPort(port) && (port != 0 || !isOn);
}

// Takes a number and the colon after it from the front of a rule.
template <class Number>
bool takeField(std::string_view& rule, Number& number) {
    const auto [end, error] = std::from_chars(rule.data(), rule.data() + rule.size(), number);
    rule.remove_prefix(end - rule.data());
    if (error != std::errc() || !rule.starts_with(':')) {
        return false;
    }
    rule.remove_prefix(1);
    return true;
}

}  // namespace

int QORVFTPConfGet(QORVFTPConf* conf) {
    PLATFORM_CALL(-1);
    return getRecord(kConf, kMembers, conf);
}

int QORVFTPConfSet(QORVFTPConf conf) {
    PLATFORM_CALL(-1, conf.port, conf.mode);
    const int port = std::atoi(conf.port);
    if ((conf.mode & ~(kFtpPlain | kFtpOverTls)) != 0 || !isListeningPort(port, conf.mode != 0) ||
        !isPort(conf.passiveLowPort) || !isPort(conf.passiveHighPort)) {
        return fail(kErrBadArgument);
    }
    if (conf.userChroot && !BRIKCFileCheckKeyValue(kSystemSettings, "userHomeEnable", "yes", 0)) {
        return fail(kErrFtpNeedsHomes);
    }
    Batch batch;
    if (setRecord(kConf, kMembers, &conf) < 0) {
        return -1;
    }
    releasePorts(kService);
    if (conf.mode != 0) {
        claimPorts(kService, port, port);
    }
    return batch.commit() ? 0 : -1;
}

int QORVFTPPureEnableGet() {
    PLATFORM_CALL(-1);
    return (storedMode() & kFtpPlain) != 0;
}

int QORVFTPSSLEnableGet() {
    PLATFORM_CALL(-1);
    return (storedMode() & kFtpOverTls) != 0;
}

int QORVFTPTimeOutGet() {
    PLATFORM_CALL(-1);
    return numberOf(kTimeOut);
}

int QORVFTPTimeOutSet(int seconds) {
    PLATFORM_CALL(-1, seconds);
    return seconds > 0 ? setSetting(kTimeOut, seconds) : fail(kErrBadArgument);
}

int QORVFTPFIPSEnabledGet() {
    PLATFORM_CALL(-1);
    return numberOf(kFips);
}

int QORVFTPFIPSEnabledSet(int on) {
    PLATFORM_CALL(-1, on);
    return setSetting(kFips, on);
}

int QORVFTPASCIIEnabledGet() {
    PLATFORM_CALL(-1);
    return numberOf(kAscii);
}

int QORVFTPASCIIEnabledSet(int on) {
    PLATFORM_CALL(-1, on);
    return setSetting(kAscii, on);
}

int QORVFTPUmaskEnabledGet() {
    PLATFORM_CALL(-1);
    return numberOf(kUmask);
}

int QORVFTPUmaskEnabledSet(int on) {
    PLATFORM_CALL(-1, on);
    return setSetting(kUmask, on);
}

int QORVFTPUseUTF8Get() {
    PLATFORM_CALL(-1);
    return numberOf(kForceUtf8);
}

int QORVFTPUseUTF8Set(int on) {
    PLATFORM_CALL(-1, on);
    return setSetting(kForceUtf8, on);
}

int QORVFTPGetExtIP(char* address, size_t size) {
    PLATFORM_CALL(-1);
    return getSetting(kExternalIp, address, size);
}

int QORVFTPSetExtIP(const char* address) {
    PLATFORM_CALL(-1, address);
    in_addr parsed{};
    return !*address || inet_pton(AF_INET, address, &parsed) == 1 ? setSetting(kExternalIp, address)
                                                                  : fail(kErrBadArgument);
}

int QORVFTPChrootRuleEnum(BRIKSZLIST** rules) {
    PLATFORM_CALL(-1);
    return pushAll(split(kSettings.get(kChrootRules).asString(), "\n"), rules);
}

int QORVFTPChrootRuleParse(const char* rule, int* kind, unsigned long* id, char* path, size_t size) {
    PLATFORM_CALL(-1, rule);
    std::string_view rest = rule;
    return takeField(rest, *kind) && takeField(rest, *id) && copyOut(rest, path, size) ? 0 : fail(kErrBadArgument);
}

int QORVFTPChrootRuleSave(const BRIKSZLIST* rules) {
    PLATFORM_CALL(-1);
    std::string lines;
    for (const char* rule : std::span(rules->pszItem, rules->nItem)) {
        lines.append(rule) += '\n';
    }
    return setSetting(kChrootRules, lines);
}

int QORVUISetFTPChrootList(const char* names) {
    PLATFORM_CALL(-1, names);
    std::string lines;
    for (const std::string& name : split(names, ",")) {
        QORVUSER* user = nullptr;
        if (QORVUserGet(name.c_str(), &user) < 0) {
            return -1;
        }
        lines += std::to_string(kChrootUserRule) + ':' + std::to_string(user->uid) + ':' + kChrootHome + '\n';
        QORVUserFree(user);
    }
    return setSetting(kChrootRules, lines);
}

int QORVSFTPConfigGet(int source, QORVSFTPConfig* conf) {
    PLATFORM_CALL(-1, source);
    return source == kSftpStoredConfig ? getRecord(kSftpConf, kSftpMembers, conf) : fail(kErrBadArgument);
}

void QORVSFTPConfigFree(QORVSFTPConfig* conf) {
    *conf = {};
}

int QORVSFTPConfigSet(const QORVSFTPConfig* conf) {
    PLATFORM_CALL(-1, conf->enable, conf->port);
    return isListeningPort(conf->port, conf->enable) ? setRecord(kSftpConf, kSftpMembers, conf) : fail(kErrBadArgument);
}
