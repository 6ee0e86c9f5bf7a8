#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include <qorv/domain.h>
#include <qorv/keyfile.h>
#include <qorv/smb.h>
#include <qorv/systemd.h>
#include <standin/call.h>
#include <standin/directory.h>
#include <standin/files.h>
#include <standin/store.h>
#include <standin/text_lists.h>

using namespace standin;

namespace {

constexpr char kResolverFile[] = "/etc/resolv.conf";
constexpr std::string_view kNameserver = "nameserver ";
constexpr char kControllerUnit[] = "pkgctl-Harrowdeep";

constexpr Table kDomains{"reachable_domains"};
constexpr char kAccount[] = "domain.account";
constexpr char kAdmins[] = "domain.admins";
constexpr char kMode[] = "domain.mode";
constexpr char kTrust[] = "domain.trust";

std::string globalKey(const char* key) {
    char value[256] = "";
    BRIKCFileGetSectionValue(kSmbConfig, kSmbGlobalSection, key, value, sizeof value);
    return value;
}

bool setGlobalKey(const char* key, const char* value) {
    return QORVWinsSetGlobalSectionKey(key, value) >= 0;
}

bool isNetbiosName(const char* name) {
    constexpr int kLongestName = 15;
    return name && *name && BRIKCUnicodeUTF8StrCountChar(name) <= kLongestName &&
           !std::strpbrk(name, "\\/:*?\"<>|\r\n");
}

bool isIpv4(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::vector<std::string> resolverLines() {
    return split(readFile(kResolverFile).value_or(""), "\n");
}

bool namesIpv4Server(const std::string& line) {
    return line.starts_with(kNameserver) && isIpv4(line.substr(kNameserver.size()));
}

std::string dnsServer() {
    const auto lines = resolverLines();
    const auto line = std::ranges::find_if(lines, namesIpv4Server);
    return line == lines.end() ? "" : line->substr(kNameserver.size());
}

int join(const QORVWINS_JOIN& request) {
    if (!request.user || !request.password) {
        return fail(kErrBadArgument);
    }
    if (QORVLDAPIsBinded()) {
        return fail(kErrBusy);
    }
    const Json::Value domain = kDomains.get(foldCase(request.name));
    if (domain["dnsServer"] != dnsServer()) {
        return fail(kErrNotFound);
    }
    if (domain["user"] != request.user || domain["password"] != request.password) {
        return fail(kErrNotPermitted);
    }
    Batch batch;
    Json::Value account;
    account["domain"] = request.name;
    account["user"] = request.user;
    account["password"] = request.password;
    const bool isStored = kSettings.put(kAccount, account) &&
                          setGlobalKey("workgroup", *request.netbiosName ? request.netbiosName : request.name) &&
                          setGlobalKey("realm", request.dnsName) &&
                          setGlobalKey("password server", request.controller) &&
                          setGlobalKey("security", *request.dnsName ? "ads" : "domain");
    return isStored && batch.commit() ? 0 : -1;
}

int leave(const char* workgroup) {
    Batch batch;
    kSettings.erase(kAccount);
    kSettings.erase(kAdmins);
    const bool isStored = setGlobalKey("security", "user") && setGlobalKey("workgroup", workgroup) &&
                          setGlobalKey("realm", "") && setGlobalKey("password server", "*");
    return isStored && batch.commit() ? 0 : -1;
}

std::vector<std::string> adminList(const char* kind) {
    return textsOf(kSettings.get(kAdmins)[kind]);
}

}  // namespace

int QORVWinsIsJoined() {
    const Call call(__func__);
    const std::string security = globalKey("security");
    return security == "ads" || security == "domain" || QORVWinsIsQorvADS();
}

int QORVWinsIsQorvADS() {
    const Call call(__func__);
    return QORVSystemdActiveStatusGet(kControllerUnit) == 1 || QORVSystemdEnableStatusGet(kControllerUnit) == 1;
}

int QORVWinsADSJoined() {
    const Call call(__func__);
    return globalKey("security") == "ads";
}

int QORVWorkgroupGet(char* name, size_t size) {
    PLATFORM_CALL(-1);
    return BRIKCFileGetSectionValue(kSmbConfig, kSmbGlobalSection, "workgroup", name, size) < 0 ? -1 : 0;
}

int QORVWorkgroupSet(const char* name) {
    PLATFORM_CALL(-1, name);
    if (!isNetbiosName(name)) {
        return fail(kErrBadArgument);
    }
    return setGlobalKey("workgroup", name) ? 0 : -1;
}

int QORVWinsJoinDomain(const QORVWINS_JOIN* request) {
    if (!request) {
        return fail(kErrBadArgument);
    }
    PLATFORM_CALL(-1, request->mode, request->name);
    if (!isNetbiosName(request->name)) {
        return fail(kErrBadArgument);
    }
    return request->mode == WinsMode::Domain ? join(*request) : leave(request->name);
}

int QORVWinsSetDomainConfig(WinsMode mode) {
    PLATFORM_CALL(-1, mode);
    return setSetting(kMode, static_cast<int>(mode));
}

int QORVWinsGetAuthUser(char* domain, size_t domainSize, char* user, size_t userSize, char* password,
                        size_t passwordSize) {
    PLATFORM_CALL(-1);
    const Json::Value account = kSettings.get(kAccount);
    const bool fits = copyOut(account["domain"].asString(), domain, domainSize) &&
                      copyOut(account["user"].asString(), user, userSize) &&
                      copyOut(account["password"].asString(), password, passwordSize);
    return fits ? 0 : fail(kErrBadArgument);
}

int QORVWinIsEnableTrustDomain() {
    const Call call(__func__);
    return kSettings.get(kTrust).asBool();
}

int QORVWinSetTrustDomain(int on) {
    PLATFORM_CALL(-1, on);
    return setSetting(kTrust, on != 0);
}

int QORVGroupDomainAdminListGet(BRIKSZLIST** groups, BRIKSZLIST** users) {
    PLATFORM_CALL(-1);
    return pushAll(adminList("groups"), groups) < 0 || pushAll(adminList("users"), users) < 0 ? -1 : 0;
}

int QORVWinsDomainSetAdminList(const BRIKSZLIST* groups, const BRIKSZLIST* users) {
    PLATFORM_CALL(-1);
    if (!QORVWinsIsJoined()) {
        return fail(kErrNotPermitted);
    }
    Batch batch;
    Json::Value admins;
    admins["groups"] = arrayOf(groups);
    admins["users"] = arrayOf(users);
    const bool isSet = setSetting(kAdmins, admins) == 0 && (groups || QORVWinsDomainAddAdminGroup() == 0);
    return isSet && batch.commit() ? 0 : -1;
}

int QORVWinsDomainAddAdminGroup() {
    PLATFORM_CALL(-1);
    if (!QORVWinsIsJoined()) {
        return fail(kErrNotPermitted);
    }
    const std::string group = globalKey("workgroup") + "\\Domain Admins";
    if (std::ranges::count(adminList("groups"), group)) {
        return 0;
    }
    Json::Value admins = kSettings.get(kAdmins);
    admins["groups"].append(group);
    return setSetting(kAdmins, admins);
}

int QORVNetDNSGet(char* address, size_t size) {
    PLATFORM_CALL(-1);
    return copyOut(dnsServer(), address, size) ? 0 : fail(kErrBadArgument);
}

int QORVNetDNSSet(const char* address) {
    PLATFORM_CALL(-1, address);
    if (!address || (*address && !isIpv4(address))) {
        return fail(kErrBadArgument);
    }
    auto lines = resolverLines();
    if (const auto preferred = std::ranges::find_if(lines, namesIpv4Server); preferred != lines.end()) {
        lines.erase(preferred);
    }
    std::string content = *address ? std::string(kNameserver) + address + '\n' : "";
    for (const std::string& line : lines) {
        content += line + '\n';
    }
    return writeFile(kResolverFile, content) ? 0 : -1;
}

bool standin::offerDomain(const Domain& domain) {
    Json::Value record;
    record["dnsServer"] = domain.dnsServer;
    record["user"] = domain.user;
    record["password"] = domain.password;
    return kDomains.put(foldCase(domain.name), record);
}

bool standin::joinDomain(const Domain& domain) {
    QORVWINS_JOIN request{WinsMode::Domain, domain.name.c_str(), domain.user.c_str(), domain.password.c_str()};
    copyOut(domain.controller, request.controller, sizeof request.controller);
    copyOut(domain.dnsName, request.dnsName, sizeof request.dnsName);
    return QORVLDAPUnBind() == 0 && QORVNetDNSSet(domain.dnsServer.c_str()) == 0 && QORVWinsJoinDomain(&request) == 0 &&
           QORVWinsDomainAddAdminGroup() == 0 && QORVWinsSetDomainConfig(WinsMode::Domain) == 0;
}
