// The jobs that the system runs by the clock.
#pragma once

#include <json/value.h>

#include <string>

namespace QORV::QORVCrond {

/// The job of one name. A bool result is true on success.
class ConfigManager {
public:
    ConfigManager(std::string name, bool /*belongsToPackage*/) : _name(std::move(name)) {}

    /// Adds or replaces the job: an object with the texts "name", "cmd", "user", "period" and "crontab".
    bool Save(const Json::Value& job) const;
    /// True also when there was no such job.
    bool Remove() const;

private:
    std::string _name;
};

}  // namespace QORV::QORVCrond
