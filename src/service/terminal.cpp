#include <qorv/terminal.h>

#include <qorvconf-backup/service/terminal.h>

#include "settings/optional_settings.h"
#include "util/strings.h"
#include "util/system.h"

using namespace confbkp;
using namespace QORV::Backup;

namespace {

constexpr char kApi[] = "QORV.Core.Terminal";
constexpr int kApiVersion = 3;

struct TerminalConf {
    int isTelnetOn;
    int isSshOn;
    QORVSSHConf ssh;
};

constexpr SettingRow<TerminalConf> kRows[] = {
    {"Terminal_isEnableTelnet", &TerminalConf::isTelnetOn},
    {"Terminal_isEnableSSH", &TerminalConf::isSshOn},
    {"Terminal_SSHPort", field<&TerminalConf::ssh, &QORVSSHConf::port>},
    {"Terminal_SSHCipher", field<&TerminalConf::ssh, &QORVSSHConf::ciphers>},
    {"Terminal_SSHKex", field<&TerminalConf::ssh, &QORVSSHConf::keyExchanges>},
    {"Terminal_SSHMac", field<&TerminalConf::ssh, &QORVSSHConf::macs>},
};

ConfListResult ConfbkpTerminalQuery(_tag_qorv_confbkp* h, TerminalConf& conf) {
    return queryOptionalSettings(h, "Terminal_", kRows, conf, "ConfbkpTerminalQuery() failed");
}

// A state that cannot be read is no "off": a restore would switch the terminal off.
bool ConfbkpTerminalConfGet(TerminalConf& conf) {
    conf.isTelnetOn = QORVInetdServiceIsEnable("telnetd");
    if (conf.isTelnetOn < 0) {
        LOG_PLATFORM_ERROR("QORVInetdServiceIsEnable(telnetd) failed");
        return false;
    }
    const int isShellRegistered = QORVServiceSSHIsRegister("shell");
    if (isShellRegistered < 0) {
        LOG_PLATFORM_ERROR("QORVServiceSSHIsRegister(shell) failed");
        return false;
    }
    conf.isSshOn = isShellRegistered != 0;
    if (QORVServiceSSHConfGet(&conf.ssh) < 0) {
        LOG_ERROR("Failed to get SSH config.");
        return false;
    }
    return true;
}

Json::Value CommaListToJsonArray(const char* list) {
    std::vector<std::string> items = split(list, ',');
    if (!items.empty() && items.back().empty()) {
        items.pop_back();
    }
    Json::Value array(Json::arrayValue);
    for (const std::string& item : items) {
        array.append(item);
    }
    return array;
}

// What the request leaves out stays as it is on this system.
Json::Value requestFor(const TerminalConf& conf) {
    Json::Value params;
    params["enable_telnet"] = conf.isTelnetOn != 0;
    params["enable_ssh"] = conf.isSshOn != 0;
    if (!conf.isSshOn) {
        return params;
    }
    if (conf.ssh.port != 0) {
        params["ssh_port"] = conf.ssh.port;
    }
    const std::pair<const char*, const char*> lists[] = {
        {"ssh_cipher", conf.ssh.ciphers}, {"ssh_kex", conf.ssh.keyExchanges}, {"ssh_mac", conf.ssh.macs}};
    for (const auto& [name, list] : lists) {
        if (*list) {
            params[name] = CommaListToJsonArray(list);
        }
    }
    return params;
}

bool applyToSystem(const TerminalConf& conf) {
    return isSuccess(callWebApi(kApi, kApiVersion, "set", requestFor(conf)));
}

}  // namespace

int QORVConfbkpSSHPortGet(_tag_qorv_confbkp* h, ConfbkpPortRange** head) try {
    TerminalConf conf{};
    if (ConfbkpTerminalQuery(h, conf) == kListError) {
        return -1;
    }
    if (conf.isSshOn && ConfbkpPortSet("Terminal", "ssh", conf.ssh.port, conf.ssh.port, head) < 0) {
        LOG_ERROR("ConfbkpPortSet() failed");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

namespace QORV::Backup {

int QORVConfbkpTerminalExport(_tag_qorv_confbkp* h) {
    return exportRecord<TerminalConf>(h, ConfbkpTerminalConfGet, quietTableWriter(kRows),
                                      {.parameter = "Bad parameter", .read = "ConfbkpTerminalConfGet() failed"});
}

int QORVConfbkpTerminalImport(_tag_qorv_confbkp* h) {
    return importOptionalRecord(h, ConfbkpTerminalQuery, applyToSystem,
                                "Failed to set terminal settings via APIRunner");
}

ConfListResult QORVConfbkpTerminalList(_tag_qorv_confbkp* h, ServiceNode& node) try {
    TerminalConf conf{};
    if (const ConfListResult found = ConfbkpTerminalQuery(h, conf); found != kListPresent) {
        return found;
    }
    node.appendOnOff("terminal:telnet_enable", conf.isTelnetOn);
    node.appendOnOff("terminal:ssh_enable", conf.isSshOn);
    if (conf.isSshOn) {
        node.appendLong("common:port", conf.ssh.port);
        node.appendStr("common:adv_setting", "");
    }
    return kListPresent;
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
