// For the stand-in's services that listen on ports.
#pragma once

#include <string>

namespace standin {

/// 0, which stands for "not set", counts as a port.
bool isPort(int number);
/// Takes back all that claimPorts gave the service.
void releasePorts(const std::string& service);

}  // namespace standin
