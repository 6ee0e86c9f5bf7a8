// The configuration of the management web server.
//
// Each object reads its configuration when it is built. Its setters change the object only; Set() applies the changes.
// A bool result is true on success.
#pragma once

#include <json/value.h>

#include <string>

namespace qorvw3 {

template <class Code, class Value>
struct Result {
    Code code;
    Value value;
};

/// The way to the running server's configuration, section by section.
class Engine {
public:
    Json::Value read(const char* section) const;
    bool apply(const char* section, const Json::Value& content) const;
};

/// A port as the setters take it. They refuse 0.
struct PortValidator {
    explicit PortValidator(unsigned short number) : port(number) {}

    unsigned short port;
};

namespace Validator {
/// True when no other service holds the port.
bool CheckSCConflict(unsigned short port);
}  // namespace Validator

namespace Utils {
bool SupportReusePort();
}

/// The settings of the server itself.
class HVN {
public:
    explicit HVN(Engine engine);

    unsigned short GetHttpPort() const;
    unsigned short GetHttpsPort() const;
    bool GetEnableHttpsRedirect() const;
    bool getHSTS() const;
    bool GetEnableSPDY() const;
    bool getHTTPCompression() const;
    bool GetEnableReusePort() const;
    bool IsCustomizedMaxConnections() const;
    int GetMaxConnections() const;
    std::string getFQDN() const;
    std::string GetServerHeader() const;

    bool SetHttpPort(PortValidator port);
    bool SetHttpsPort(PortValidator port);
    bool SetEnableHttpsRedirect(bool on);
    bool setHSTS(bool on);
    bool SetEnableSPDY(bool on);
    bool setHTTPCompression(bool on);
    /// 0 on success.
    int SetEnableReusePort(bool on);
    bool SetEnableCustomizedMaxConnections(bool on);
    bool SetMaxConnections(int count);
    bool setFQDN(const std::string& name);
    /// Without isCustom the server sends no header of the administrator's.
    bool SetServerHeader(bool isCustom, const std::string& text);

    bool Set();

private:
    bool _change(const char* name, const Json::Value& value, bool isValid = true);

    Engine _engine;
    Json::Value _settings;
};

/// The reverse-proxy rules: objects, each with a "UUID" of its own. An int result is 0 or a failure code.
class ReverseProxy {
public:
    explicit ReverseProxy(Engine engine);

    Json::Value index() const { return _rules; }
    /// Replaces the rule that has this rule's "UUID".
    int update(const Json::Value& rule);
    int createWithId(const Json::Value& rule, const std::string& uuid);
    bool Set();

private:
    Engine _engine;
    Json::Value _rules;
};

/// The access-control profiles: objects, each with a "name" and a "UUID" of its own.
class AccessControl {
public:
    explicit AccessControl(Engine engine);

    Json::Value index() const { return _profiles; }
    /// Replaces the profile that has this profile's "UUID".
    bool update(const Json::Value& profile);
    /// Takes a profile without "UUID", and gives it one.
    bool create(const Json::Value& profile);
    bool Set();

private:
    Engine _engine;
    Json::Value _profiles;
};

}  // namespace qorvw3
