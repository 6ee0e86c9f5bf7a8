#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>

#include <qorv/ports.h>
#include <qorv/system.h>
#include <qorv/w3.h>
#include <standin/call.h>
#include <standin/store.h>

using namespace standin;

namespace qorvw3 {
namespace {

constexpr Table kSections{"w3"};
constexpr char kServer[] = "server";
constexpr char kRules[] = "reverse_proxy";
constexpr char kProfiles[] = "access_control";

constexpr char kHttpPort[] = "http_port";
constexpr char kHttpsPort[] = "https_port";
constexpr char kRedirect[] = "https_redirect";
constexpr char kHsts[] = "hsts";
constexpr char kHttp2[] = "http2";
constexpr char kCompression[] = "compression";
constexpr char kReusePort[] = "reuse_port";
constexpr char kIsMaxCustom[] = "custom_max_connections";
constexpr char kMaxConnections[] = "max_connections";
constexpr char kFqdn[] = "fqdn";
constexpr char kServerHeader[] = "server_header";

constexpr char kUuid[] = "UUID";
constexpr char kName[] = "name";

// The codes with which a rule is refused.
constexpr int kBadRule = 1;
constexpr int kNoSuchRule = 2;
constexpr int kRuleExists = 3;
constexpr int kCannotStore = 5;

Json::Value listOrEmpty(const Json::Value& stored) {
    return stored.isArray() ? stored : Json::Value(Json::arrayValue);
}

// Empty unless the item is an object whose member is a text.
std::string textOf(const Json::Value& item, const char* member) {
    return item.isObject() && item[member].isString() ? item[member].asString() : "";
}

Json::Value* findBy(Json::Value& list, const char* member, const std::string& text) {
    for (Json::Value& item : list) {
        if (textOf(item, member) == text) {
            return &item;
        }
    }
    return nullptr;
}

// Not random, so that two appliances that are set up alike are alike.
std::string uuidFrom(const std::string& seed) {
    std::array<unsigned char, 16> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(seed.data()), seed.size(),
                       nullptr, 0);
    std::array<char, 2 * digest.size() + 1> digits{};
    std::string uuid = sodium_bin2hex(digits.data(), digits.size(), digest.data(), digest.size());
    for (const size_t dash : {8, 13, 18, 23}) {
        uuid.insert(dash, 1, '-');
    }
    return uuid;
}

}  // namespace

Json::Value Engine::read(const char* section) const {
    return kSections.get(section);
}

bool Engine::apply(const char* section, const Json::Value& content) const {
    return kSections.put(section, content);
}

bool Validator::CheckSCConflict(unsigned short port) {
    PLATFORM_CALL_NAMED("Validator::CheckSCConflict", false, port);
    QORVServicePorts* conflicts = nullptr;
    const int result = BRIKIsPortConflict("management", std::to_string(port).c_str(), "tcp", kProtocolSize, &conflicts);
    QORVServiceConfPortsFree(conflicts);
    return result == 0;
}

bool Utils::SupportReusePort() {
    const Call call("Utils::SupportReusePort");
    return BRIKCSupportGet("support_reuse_port") != 0;
}

HVN::HVN(Engine engine) : _engine(engine), _settings(engine.read(kServer)) {}

unsigned short HVN::GetHttpPort() const {
    return _settings[kHttpPort].asUInt();
}

unsigned short HVN::GetHttpsPort() const {
    return _settings[kHttpsPort].asUInt();
}

bool HVN::GetEnableHttpsRedirect() const {
    return _settings[kRedirect].asBool();
}

bool HVN::getHSTS() const {
    return _settings[kHsts].asBool();
}

bool HVN::GetEnableSPDY() const {
    return _settings[kHttp2].asBool();
}

bool HVN::getHTTPCompression() const {
    return _settings[kCompression].asBool();
}

bool HVN::GetEnableReusePort() const {
    return _settings[kReusePort].asBool();
}

bool HVN::IsCustomizedMaxConnections() const {
    return _settings[kIsMaxCustom].asBool();
}

int HVN::GetMaxConnections() const {
    return _settings[kMaxConnections].asInt();
}

std::string HVN::getFQDN() const {
    return _settings[kFqdn].asString();
}

std::string HVN::GetServerHeader() const {
    return _settings[kServerHeader].asString();
}

bool HVN::_change(const char* name, const Json::Value& value, bool isValid) {
    if (!isValid) {
        return fail(kErrBadArgument, false);
    }
    _settings[name] = value;
    return true;
}

bool HVN::SetHttpPort(PortValidator port) {
    PLATFORM_CALL_NAMED("HVN::SetHttpPort", false, port.port);
    return _change(kHttpPort, port.port, port.port != 0);
}

bool HVN::SetHttpsPort(PortValidator port) {
    PLATFORM_CALL_NAMED("HVN::SetHttpsPort", false, port.port);
    return _change(kHttpsPort, port.port, port.port != 0);
}

bool HVN::SetEnableHttpsRedirect(bool on) {
    PLATFORM_CALL_NAMED("HVN::SetEnableHttpsRedirect", false, on);
    return _change(kRedirect, on);
}

bool HVN::setHSTS(bool on) {
    PLATFORM_CALL_NAMED("HVN::setHSTS", false, on);
    return _change(kHsts, on);
}

bool HVN::SetEnableSPDY(bool on) {
    PLATFORM_CALL_NAMED("HVN::SetEnableSPDY", false, on);
    return _change(kHttp2, on);
}

bool HVN::setHTTPCompression(bool on) {
    PLATFORM_CALL_NAMED("HVN::setHTTPCompression", false, on);
    return _change(kCompression, on);
}

int HVN::SetEnableReusePort(bool on) {
    PLATFORM_CALL_NAMED("HVN::SetEnableReusePort", -1, on);
    return _change(kReusePort, on, !on || Utils::SupportReusePort()) ? 0 : -1;
}

bool HVN::SetEnableCustomizedMaxConnections(bool on) {
    PLATFORM_CALL_NAMED("HVN::SetEnableCustomizedMaxConnections", false, on);
    return _change(kIsMaxCustom, on);
}

bool HVN::SetMaxConnections(int count) {
    PLATFORM_CALL_NAMED("HVN::SetMaxConnections", false, count);
    return _change(kMaxConnections, count, count > 0);
}

bool HVN::setFQDN(const std::string& name) {
    PLATFORM_CALL_NAMED("HVN::setFQDN", false, name);
    const auto isAllowed = [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; };
    return _change(kFqdn, name, std::ranges::all_of(name, isAllowed));
}

bool HVN::SetServerHeader(bool isCustom, const std::string& text) {
    PLATFORM_CALL_NAMED("HVN::SetServerHeader", false, isCustom, text);
    return _change(kServerHeader, isCustom ? text : "", text.find_first_of("\r\n") == std::string::npos);
}

bool HVN::Set() {
    PLATFORM_CALL_NAMED("HVN::Set", false);
    return GetHttpPort() == GetHttpsPort() ? fail(kErrBadArgument, false) : _engine.apply(kServer, _settings);
}

ReverseProxy::ReverseProxy(Engine engine) : _engine(engine), _rules(listOrEmpty(engine.read(kRules))) {}

int ReverseProxy::update(const Json::Value& rule) {
    const std::string uuid = textOf(rule, kUuid);
    PLATFORM_CALL_NAMED("ReverseProxy::update", kCannotStore, uuid);
    Json::Value* live = findBy(_rules, kUuid, uuid);
    if (!live) {
        return fail(kErrNotFound, kNoSuchRule);
    }
    *live = rule;
    return 0;
}

int ReverseProxy::createWithId(const Json::Value& rule, const std::string& uuid) {
    PLATFORM_CALL_NAMED("ReverseProxy::createWithId", kCannotStore, uuid);
    if (!rule.isObject() || uuid.empty()) {
        return fail(kErrBadArgument, kBadRule);
    }
    if (findBy(_rules, kUuid, uuid)) {
        return fail(kErrExists, kRuleExists);
    }
    _rules.append(rule)[kUuid] = uuid;
    return 0;
}

bool ReverseProxy::Set() {
    PLATFORM_CALL_NAMED("ReverseProxy::Set", false);
    return _engine.apply(kRules, _rules);
}

AccessControl::AccessControl(Engine engine) : _engine(engine), _profiles(listOrEmpty(engine.read(kProfiles))) {}

bool AccessControl::update(const Json::Value& profile) {
    const std::string name = textOf(profile, kName);
    PLATFORM_CALL_NAMED("AccessControl::update", false, name);
    Json::Value* live = findBy(_profiles, kUuid, textOf(profile, kUuid));
    if (!live) {
        return fail(kErrNotFound, false);
    }
    if (const Json::Value* namesake = findBy(_profiles, kName, name); name.empty() || (namesake && namesake != live)) {
        return fail(kErrBadArgument, false);
    }
    *live = profile;
    return true;
}

bool AccessControl::create(const Json::Value& profile) {
    const std::string name = textOf(profile, kName);
    PLATFORM_CALL_NAMED("AccessControl::create", false, name);
    if (name.empty() || profile.isMember(kUuid)) {
        return fail(kErrBadArgument, false);
    }
    if (findBy(_profiles, kName, name)) {
        return fail(kErrExists, false);
    }
    std::string uuid = uuidFrom(name);
    while (findBy(_profiles, kUuid, uuid)) {
        uuid = uuidFrom(uuid);
    }
    _profiles.append(profile)[kUuid] = uuid;
    return true;
}

bool AccessControl::Set() {
    PLATFORM_CALL_NAMED("AccessControl::Set", false);
    return _engine.apply(kProfiles, _profiles);
}

}  // namespace qorvw3
