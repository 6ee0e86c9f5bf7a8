#pragma once

#include <concepts>

#include <qorvconf-backup/service_node.h>

namespace confbkp {

/// The line of a limit that can be switched off: its number, or "off".
template <std::signed_integral Number>
void appendLimit(QORV::Backup::ServiceNode& node, const char* label, bool isOn, Number number) {
    if (!isOn) {
        node.appendOnOff(label, 0);
    } else if constexpr (std::same_as<Number, int>) {
        node.appendInt(label, number);
    } else {
        node.appendLong(label, number);
    }
}

}  // namespace confbkp
