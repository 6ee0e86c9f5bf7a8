// The system's units. A bool result is true on success.
#pragma once

#include <string>

extern "C" {

/// 1 when the unit is enabled to start with the system's services.
int QORVCSystemdEnableStatusGet(const char* unit);
/// Switches the unit for the next start of the system's services, without starting or stopping it now.
bool QORVCSystemdEnableInGenerator(const char* unit);
bool QORVCSystemdDisableInGenerator(const char* unit);
bool QORVCSystemdStart(const char* unit);
bool QORVCSystemdStop(const char* unit);
}

bool QORVSystemdEnable(const std::string& unit);
bool QORVSystemdDisable(const std::string& unit);
/// 1 when the unit is enabled.
int QORVSystemdEnableStatusGet(const std::string& unit);
/// 1 when the unit is running.
int QORVSystemdActiveStatusGet(const std::string& unit);

/// Stops every unit and starts the target.
bool QORVSystemdIsolateTarget(const std::string& target, const char* mode);
/// Starts the enabled units and stops the others.
bool QORVSystemdIsolateToDefaultTarget();
bool QORVSystemdDaemonReload();
