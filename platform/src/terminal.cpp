#include <algorithm>
#include <cstdlib>

#include <qorv/keyfile.h>
#include <qorv/systemd.h>
#include <qorv/terminal.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/store.h>
#include <standin/webapi.h>

using namespace standin;

namespace {

constexpr Table kSshServices{"ssh_services"};
constexpr char kSshUnit[] = "sshd";
constexpr char kPortKey[] = "ssh_port";
constexpr int kDefaultPort = 22;
constexpr int kHighestPort = 65535;

struct AlgorithmList {
    const char* parameter;
    const char* setting;
    char (QORVSSHConf::*field)[kSshListSize];
};

constexpr AlgorithmList kAlgorithmLists[] = {
    {"ssh_cipher", "ssh.ciphers", &QORVSSHConf::ciphers},
    {"ssh_kex", "ssh.key_exchanges", &QORVSSHConf::keyExchanges},
    {"ssh_mac", "ssh.macs", &QORVSSHConf::macs},
};

std::string joined(const Json::Value& names) {
    std::string text;
    for (Json::ArrayIndex index = 0; index < names.size(); ++index) {
        text += (index > 0 ? "," : "") + names[index].asString();
    }
    return text;
}

bool isValidRequest(const Json::Value& params) {
    if (!params.isObject() || !params["enable_telnet"].isBool() || !params["enable_ssh"].isBool()) {
        return false;
    }
    const Json::Value port = params.get(kPortKey, kDefaultPort);
    const auto isValidList = [&](const AlgorithmList& list) {
        const Json::Value names = params.get(list.parameter, Json::arrayValue);
        return names.isArray() && std::all_of(names.begin(), names.end(), [](auto& name) { return name.isString(); }) &&
               joined(names).size() < kSshListSize;
    };
    return port.isInt() && port.asInt() > 0 && port.asInt() <= kHighestPort &&
           std::ranges::all_of(kAlgorithmLists, isValidList);
}

std::optional<Json::Value> setTerminal(const Json::Value& params) {
    if (!isValidRequest(params)) {
        return std::nullopt;
    }
    Batch batch;
    bool isDone = (params["enable_telnet"].asBool() ? QORVSystemdEnable : QORVSystemdDisable)("telnetd");
    isDone &= (params["enable_ssh"].asBool() ? QORVServiceSSHRegister("shell", "pts")
                                             : QORVServiceSSHUnRegister("shell")) == 0;
    if (params.isMember(kPortKey)) {
        isDone &= BRIKCINFOSetKeyValue(kPortKey, params[kPortKey].asString().c_str()) >= 0;
    }
    for (const AlgorithmList& list : kAlgorithmLists) {
        if (params.isMember(list.parameter)) {
            isDone &= kSettings.put(list.setting, joined(params[list.parameter]));
        }
    }
    return isDone && batch.commit() ? std::optional<Json::Value>(Json::objectValue) : std::nullopt;
}

const WebMethod kSet("QORV.Core.Terminal", 3, "set", setTerminal);

}  // namespace

int QORVServiceSSHConfGet(QORVSSHConf* conf) {
    PLATFORM_CALL(-1);
    char port[16];
    const int found = BRIKCFileGetKeyValue(kSystemSettings, kPortKey, port, sizeof(port), 0);
    if (found < 0) {
        return -1;
    }
    conf->port = found > 0 ? std::atoi(port) : kDefaultPort;
    for (const AlgorithmList& list : kAlgorithmLists) {
        if (getSetting(list.setting, conf->*list.field, kSshListSize) < 0) {
            return -1;
        }
    }
    return 0;
}

int QORVServiceSSHIsRegister(const char* service) {
    PLATFORM_CALL(-1, service);
    return kSshServices.has(service);
}

int QORVServiceSSHRegister(const char* service, const char* terminal) {
    PLATFORM_CALL(-1, service, terminal);
    return kSshServices.put(service, terminal) ? 0 : -1;
}

int QORVServiceSSHUnRegister(const char* service) {
    PLATFORM_CALL(-1, service);
    return kSshServices.erase(service) || !kSshServices.has(service) ? 0 : fail(kErrIo);
}

int QORVServiceSSHSSHDStart() {
    PLATFORM_CALL(-1);
    return QORVCSystemdStart(kSshUnit) ? 0 : -1;
}

int QORVServiceSSHSSHDStop() {
    PLATFORM_CALL(-1);
    return QORVCSystemdStop(kSshUnit) ? 0 : -1;
}

int QORVInetdServiceIsEnable(const char* service) {
    PLATFORM_CALL(-1, service);
    const int enabled = QORVSystemdEnableStatusGet(service);
    return enabled < 0 ? -1 : enabled == 1;
}
