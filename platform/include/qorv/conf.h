// The system settings, read once.
#pragma once

#include <map>
#include <string>

class QorvConf {
public:
    QorvConf();

    /// The setting's value, valid while this object lives; fallback when the key is absent.
    const char* Info(const char* key, const char* fallback) const;

private:
    std::map<std::string, std::string, std::less<>> _pairs;
};
