// The packet filter: firewall, traffic control and DoS protection.
#pragma once

#include <json/value.h>

#include <qorv/strings.h>

// A negative result is a failure. An Export adds the settings to the hash; an Import replaces all of them.
extern "C" {

int QORVFwTcConfigExport(BRIKSZHASH** settings);
int QORVFwTcConfigImport(const BRIKSZHASH* settings);
/// Starts traffic control with the settings that are kept in the folder.
int QORVFwTcRestart(const char* folder);

int QORVDosConfigExport(BRIKSZHASH** settings);
int QORVDosConfigImport(const BRIKSZHASH* settings);
}

namespace FW {

/// The firewall's settings and rules. ["config_firewall_settings"]["status"] is true while it is on.
/// A failure is thrown.
class QORVFW_JSON_DB {
public:
    void exportConfig(Json::Value& config);
    void importConfig(const Json::Value& config);
};

class QORVFW {
public:
    /// False on failure.
    bool fwDisable();
};

}  // namespace FW
