// Events for the open sessions of the user interface.
#pragma once

#include <json/value.h>

#include <string>

namespace QORV::APISocket {

/// The target is a user's name, or "@" and a group's. False on failure.
bool Emit(const std::string& api, int version, const std::string& method, const std::string& target,
          const Json::Value& data);

}  // namespace QORV::APISocket
