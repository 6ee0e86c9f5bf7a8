#pragma once

#include <string>

namespace confbkp {

/// The key of the firewall's row, which the import of the network interfaces reads as well.
std::string FirewallConfigKey();

}  // namespace confbkp
