// The main configuration of the relay daemon, which runs the relay connection service Hopbridge.
#pragma once

#include <json/value.h>

#include <string>

namespace QORV::Relay {

class AliasConf {
public:
    std::string GetAliasName() const { return _name; }

private:
    friend class RelaydConf;

    std::string _name;
};

class RelaydConf {
public:
    /// Starts from the values of the file, and switched off when it has none.
    explicit RelaydConf(const char* path);

    /// Replaces all values. False, with none replaced, when they are not a relay configuration.
    bool Overwrite(const Json::Value& values);
    /// False when the file cannot be written.
    bool WriteConfig();
    bool GetEnableConf() const;

    AliasConf alias;
    bool isVerbose = false;  ///< The daemon logs every connection.

private:
    bool _take(const Json::Value& values);

    std::string _path;
    Json::Value _values;
};

}  // namespace QORV::Relay
