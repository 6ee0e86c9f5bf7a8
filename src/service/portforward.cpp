#include <fcntl.h>

#include <cstdio>

#include <qorv/error.h>
#include <qorv/file.h>
#include <qorv/portforward.h>
#include <qorv/process.h>
#include <qorv/systemd.h>

#include <qorvconf-backup/service/portforward.h>

#include "settings/settings_record.h"
#include "settings/whole_file.h"
#include "util/file.h"
#include "util/outcome.h"

using namespace confbkp;

namespace {

constexpr char kKey[] = "PORTFORWARD_rule";
constexpr char kLiveRules[] = "/etc/portforward/rule.conf";
constexpr char kReplacedRules[] = "/etc/portforward/delete_rule.conf";
constexpr char kStagedRules[] = "/tmp/rule.conf";
constexpr char kRelayService[] = "hopbridge";

constexpr FileRow kFiles[] = {{kKey, kLiveRules}};

// Anybody can plant a link or a file of their own under this name, so nothing that is found there is used. The file
// becomes the live one, and takes that one's mode and owner.
bool stageRules(const std::string& text) {
    unlink(kStagedRules);
    FileDescriptor file(open(kStagedRules, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kSecretFile));
    return file && writeAll(file.get(), text) && takeModeAndOwner(file.get(), kLiveRules, kPublicFile) &&
           fsync(file.get()) == 0 && file.close();
}

bool moveFile(const char* source, const char* target) {
    if (BRIKCExec("/bin/mv", "-f", source, target, nullptr) != 0) {
        LOG_ERROR("Fail to move file: %s to %s", source, target);
        return false;
    }
    return true;
}

bool installStagedRules() {
    const bool hasLiveRules = BRIKCFileExist(kLiveRules) != 0;
    if (hasLiveRules && !moveFile(kLiveRules, kReplacedRules)) {
        return false;
    }
    if (moveFile(kStagedRules, kLiveRules)) {
        return true;
    }
    // A move from another file system can fail halfway.
    unlink(kLiveRules);
    if (hasLiveRules && std::rename(kReplacedRules, kLiveRules) != 0) {
        LOG_ERROR("Fail to move file: %s to %s", kReplacedRules, kLiveRules);
    }
    return false;
}

// A network without a gateway, or whose router is not one that maps ports, needs neither daemon.
bool enableRouterDaemons(const QORVPFConf& rules) {
    char gateway[kGatewaySize] = {};
    if (BRikGetGatewayIP(gateway, sizeof gateway) != 0) {
        LOG_AT_LEVEL(1, Where(), "Fail to get gateway IP");
        return true;
    }
    __tag_QORV_ROUTER_CONF router{};
    __tag_QORV_LIBQORVPORTMAP_ERR error{};
    if (BRikGetRouterConf(gateway, &router, &error, false) != 0 || BRIKPFCountRuleConf(&rules, 0) <= 0) {
        return true;
    }
    if (std::string_view(router.upnp) == "yes" && !QORVSystemdEnable("upnpd")) {
        LOG_ERROR("Failed to enable upnpd");
        return false;
    }
    if (std::string_view(router.natpmp) == "yes" && !QORVSystemdEnable("natpmpd")) {
        LOG_ERROR("Failed to enable natpmp");
        return false;
    }
    return true;
}

bool restoreRules(const std::string& text) {
    if (!stageRules(text)) {
        LOG_ERROR("Fail to write into file: %s", kStagedRules);
        return false;
    }
    const Owned<QORVPFConf, QORVPFConfFree> rules(QORVPFRuleGetByPath(kStagedRules));
    if (!rules) {
        // A system without rules is nothing unusual; rules that cannot be read are a backup that is not restored.
        const bool hasNoRule = BRIKCErrGet() == kErrNotFound;
        LOG_AT_LEVEL(hasNoRule ? 1 : 0, Where(), "%s is corrupted or has no rule", kStagedRules);
        return hasNoRule;
    }
    if (!installStagedRules()) {
        return false;
    }
    // The relay daemon maps the ports that it needs by itself.
    const bool relayRulesRemoved = OR_LOG(BRikQorvPortMapRulesConfigSet(kRelayService, nullptr, 0) >= 0,
                                          "Failed to remove [%s] rules from rule.conf", kRelayService);
    return allSucceeded({relayRulesRemoved, enableRouterDaemons(*rules)});
}

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): callers link against this signature.
bool QORVConfbkpPortForwardLoadFile(std::string path, std::string& out) try {
    return readWholeFile(path, out);
} catch (...) {
    return failOnException(false);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): callers link against this signature.
bool QORVConfbkpPortForwardWriteFile(std::string path, std::string& text) try {
    return writeWholeFile(path, text, kPublicFile);
} catch (...) {
    return failOnException(false);
}

bool QORVConfbkpPortForwardQuery(_tag_qorv_confbkp* h, const char* key, std::string& out) try {
    return moveFound(storedText(h, key), out);
} catch (...) {
    return failOnException(false);
}

bool QORVConfbkpSupportPortForward(_tag_qorv_confbkp* h, std::string& rules) {
    return QORVConfbkpPortForwardQuery(h, kKey, rules);
}

int QORVConfbkpPortForwardExport(_tag_qorv_confbkp* h) try {
    return exportFiles(h, kFiles, readWholeFile);
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpPortForwardImport(_tag_qorv_confbkp* h) try {
    const ScopeExit removeStagedRules([] { unlink(kStagedRules); });
    const auto stored = storedText(h, kKey);
    return (stored.isFound() ? restoreRules(*stored) : stored.isKnown()) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

namespace QORV::Backup {

ConfListResult QORVConfbkpPortForwardList(_tag_qorv_confbkp* h, ServiceNode& node) try {
    if (const ConfListResult found = listByRows(storedText(h, kKey)); found != kListPresent) {
        return found;
    }
    node.appendStr("helptoc:routerconf_rules", nullptr);
    return kListPresent;
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
