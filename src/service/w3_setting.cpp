#include <sys/utsname.h>

#include <cerrno>
#include <cstring>
#include <variant>

#include <qorv/conf.h>
#include <qorv/keyfile.h>

#include <qorvconf-backup/service/w3_setting.h>

#include "settings/config_rows.h"
#include "settings/settings_record.h"
#include "util/strings.h"

using namespace confbkp;
using qorvw3::HVN;

namespace QORV::Backup {
namespace {

using Store = QORVW3ConfStore;

constexpr char kExternalHost[] = "external_host_ip";
constexpr char kExternalHttpPort[] = "external_port_hvn_http";
constexpr char kExternalHttpsPort[] = "external_port_hvn_https";

// Reading a setting.

using Value = std::variant<unsigned short, bool, std::string, const char*>;

template <auto getter>
Value fromWeb(const HVN& web, const QorvConf& /*system*/) {
    return (web.*getter)();
}

template <const char* key>
Value fromSystem(const HVN& /*web*/, const QorvConf& system) {
    return system.Info(key, "");
}

Value maxConnectionsOf(const HVN& web, const QorvConf& /*system*/) {
    return web.IsCustomizedMaxConnections() ? std::to_string(web.GetMaxConnections()) : "";
}

template <class Type>
bool PushSQLCmd(const std::string& table, const std::string& key, sql_cmd_list* list, const Type& value) {
    std::string text;
    if constexpr (std::is_same_v<Type, bool>) {
        text = value ? "yes" : "no";
    } else if constexpr (std::is_integral_v<Type>) {
        text = std::to_string(value);
    } else if constexpr (std::is_pointer_v<Type>) {
        text = orEmpty(value);
    } else {
        text = value;
    }
    return SQLCmdListPush(list, "insert into %q values('%q','%q')", table.c_str(), key.c_str(), text.c_str());
}

// Restoring a setting.

template <auto setter>
bool restorePort(HVN& web, const std::string& value) {
    const long long number = storedNumber(value.c_str(), "port of the web server");
    if (number == 0) {
        return true;
    }
    const auto port = static_cast<unsigned short>(number);
    return qorvw3::Validator::CheckSCConflict(port) && (web.*setter)(qorvw3::PortValidator(port == number ? port : 0));
}

template <auto setter>
bool restoreFlag(HVN& web, const std::string& value) {
    return (web.*setter)(value == "yes");
}

bool restoreReusePort(HVN& web, const std::string& value) {
    return web.SetEnableReusePort(value == "yes") == 0;
}

bool restoreFqdn(HVN& web, const std::string& value) {
    return web.setFQDN(value);
}

bool restoreServerHeader(HVN& web, const std::string& value) {
    return web.SetServerHeader(true, value);
}

bool restoreMaxConnections(HVN& web, const std::string& value) {
    if (value.empty()) {
        return web.SetEnableCustomizedMaxConnections(false);
    }
    if (!web.SetEnableCustomizedMaxConnections(true)) {
        return false;
    }
    const int count = storedInt(value.c_str(), "maximum of connections to the web server");
    if (count == 0) {
        LOG_ERROR("Failed to get connection from %s", value.c_str());
        return false;
    }
    return web.SetMaxConnections(count);
}

template <const char* key>
bool restoreSystem(HVN& /*web*/, const std::string& value) {
    return fitsSystemSettings(value, key) && BRIKCINFOSetKeyValue(key, value.c_str()) == 0;
}

// Listing a setting.

void listInteger(ServiceNode& node, const std::string& label, const std::string& value) {
    node.appendInt(label.c_str(), storedInt(value.c_str(), label.c_str()));
}

void listText(ServiceNode& node, const std::string& label, const std::string& value) {
    node.appendStr(label.c_str(), value.c_str());
}

void listOnOff(ServiceNode& node, const std::string& label, const std::string& value) {
    node.appendOnOff(label.c_str(), value == "yes");
}

template <auto list>
void orOff(ServiceNode& node, const std::string& label, const std::string& value) {
    (value.empty() ? listOnOff : list)(node, label, value);
}

bool isX8664Machine() {
    utsname system{};
    if (uname(&system) != 0) {
        LOG_ERROR("Get uname fail, %s", std::strerror(errno));
        return false;
    }
    return std::string_view(system.machine) == "x86_64";
}

struct Setting {
    const char* key;
    Store::TYPE type;
    const char* label;
    Value (*read)(const HVN&, const QorvConf&);
    bool (*restore)(HVN&, const std::string&);
    void (*list)(ServiceNode&, const std::string&, const std::string&);
    bool (*isKnownHere)() = nullptr;  ///< NULL: everywhere. The row is exported either way.
};

// clang-format off
constexpr Setting kSettings[] = {
    {"w3_admin_port", Store::kNotRestored, "common:http",
     fromWeb<&HVN::GetHttpPort>, restorePort<&HVN::SetHttpPort>, listInteger},
    {"w3_secure_admin_port", Store::kNotRestored, "common:https",
     fromWeb<&HVN::GetHttpsPort>, restorePort<&HVN::SetHttpsPort>, listInteger},
    {"w3_redirectHTTPS", Store::kNotRestored, "service:redirect_secureui",
     fromWeb<&HVN::GetEnableHttpsRedirect>, restoreFlag<&HVN::SetEnableHttpsRedirect>, listOnOff},
    {"w3_runsyshsts", Store::kWwwSetting, "service:enable_hsts",
     fromWeb<&HVN::getHSTS>, restoreFlag<&HVN::setHSTS>, listOnOff},
    {"w3_runHTTP2", Store::kConnectivity, "service:enable_http2",
     fromWeb<&HVN::GetEnableSPDY>, restoreFlag<&HVN::SetEnableSPDY>, listOnOff},
    {"w3_admin_fqdn", Store::kNotRestored, "app_port_alias:desc_domain",
     fromWeb<&HVN::getFQDN>, restoreFqdn, orOff<listText>},
    {"w3_https_compress", Store::kHttpsCompression, "http_compression:title",
     fromWeb<&HVN::getHTTPCompression>, restoreFlag<&HVN::setHTTPCompression>, listOnOff},
    {"w3_server_header", Store::kConnectivity, "service:server_header",
     fromWeb<&HVN::GetServerHeader>, restoreServerHeader, orOff<listText>},
    {"w3_max_connections", Store::kConnectivity, "service:enable_customized_max_http_connections",
     maxConnectionsOf, restoreMaxConnections, orOff<listInteger>, isX8664Machine},
    {"w3_reuse_port", Store::kConnectivity, "service:enable_reuseport",
     fromWeb<&HVN::GetEnableReusePort>, restoreReusePort, listOnOff, qorvw3::Utils::SupportReusePort},
    {"w3_external_host_ip", Store::kExternalAccess, "hvnoption:external_dns_or_ip",
     fromSystem<kExternalHost>, restoreSystem<kExternalHost>, orOff<listText>},
    {"w3_external_port_hvn_http", Store::kExternalAccess, "common:http",
     fromSystem<kExternalHttpPort>, restoreSystem<kExternalHttpPort>, orOff<listInteger>},
    {"w3_external_port_hvn_https", Store::kExternalAccess, "common:https",
     fromSystem<kExternalHttpsPort>, restoreSystem<kExternalHttpsPort>, orOff<listInteger>},
};
// clang-format on

// Hands each row of the type to visit, up to a bad row or the first that visit refuses; either is kListError.
template <class Visit>
ConfListResult visitRows(const std::map<std::string, Store::Data>& settings, Store::TYPE type,
                         const tag_SQLResult& rows, Visit visit) {
    ConfListResult result = kListAbsent;
    for (int index = 1; index <= rows.row; ++index) {
        const Row row(rows, index);
        if (!row["key"] || !row["value"]) {
            LOG_ERROR("Got a bad key %s & value %s", shownKey(row), shownValue(row));
            return kListError;
        }
        const auto setting = settings.find(row["key"]);
        if (setting == settings.end() || setting->second.type != type) {
            continue;
        }
        if (!visit(setting->second, row["value"])) {
            return kListError;
        }
        result = kListPresent;
    }
    return result;
}

std::optional<Rows> loadAllRows(_tag_qorv_confbkp* h) {
    return checkParameters(h) ? query(h, Sql("SELECT * FROM '%q';", kConfigTable)) : std::nullopt;
}

}  // namespace

QORVW3ConfStore::QORVW3ConfStore(const std::string& tableName) : _web(qorvw3::Engine()), _table(tableName) {
    for (const Setting& setting : kSettings) {
        if (!setting.isKnownHere || setting.isKnownHere()) {
            _settings.emplace(setting.key, Data{setting.type, setting.restore, setting.list, setting.label});
        }
    }
}

bool QORVW3ConfStore::ToCmd(sql_cmd_list* list) try {
    const QorvConf system;
    for (const Setting& setting : kSettings) {
        const auto push = [&](const auto& value) { return PushSQLCmd(_table, setting.key, list, value); };
        if (!std::visit(push, setting.read(_web, system))) {
            return false;
        }
    }
    return true;
} catch (...) {
    return failOnException(false);
}

bool QORVW3ConfStore::Restore(TYPE type, tag_SQLResult& rows) try {
    const auto restore = [this](const Data& data, const std::string& value) { return data.restore(_web, value); };
    const ConfListResult found = visitRows(_settings, type, rows, restore);
    return found == kListAbsent || (found == kListPresent && _web.Set());
} catch (...) {
    return failOnException(false);
}

int QORVW3ConfStore::ListBackupData(TYPE type, tag_SQLResult& rows, ServiceNode& node) try {
    return visitRows(_settings, type, rows, [&node](const Data& data, const std::string& value) {
        data.list(node, data.label, value);
        return true;
    });
} catch (...) {
    return failOnException(kListError);
}

int QORVConfbkpW3SettingExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    const Owned<sql_cmd_list, SQLCmdListFree> list(SQLCmdListAlloc());
    if (!list) {
        LOG_ERROR("SQLCmdListAlloc() failed");
        return -1;
    }
    if (!Store(kConfigTable).ToCmd(list.get()) || SQLCmdListExec(h, list.get()) < 0) {
        LOG_ERROR("Fail to write into db");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpW3SettingDummyExport(_tag_qorv_confbkp* /*h*/) {
    return 0;
}

int QORVConfbkpW3SettingImport(Store::TYPE type, _tag_qorv_confbkp* h) try {
    const auto rows = loadAllRows(h);
    if (!rows) {
        return -1;
    }
    tag_SQLResult table = rows->table();
    return Store(kConfigTable).Restore(type, table) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

ConfListResult QORVConfbkpW3SettingList(Store::TYPE type, _tag_qorv_confbkp* h, ServiceNode& node) try {
    const auto rows = loadAllRows(h);
    if (!rows) {
        return kListError;
    }
    tag_SQLResult table = rows->table();
    return ConfListResult{Store(kConfigTable).ListBackupData(type, table, node)};
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
