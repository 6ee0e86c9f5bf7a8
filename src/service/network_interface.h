// Rules and routes name interfaces, so they are offered only together with interface settings that fit this system.
#pragma once

#include <string>

#include <qorvconf-backup/service_node.h>

namespace confbkp {

/// True when the backup holds interface settings that can be restored here.
bool NetworkInterfaceSupport(_tag_qorv_confbkp* h) noexcept;

/// The list function of such a service: present when its row can be read and the interfaces fit.
QORV::Backup::ConfListResult listIfInterfacesFit(_tag_qorv_confbkp* h, std::string (*configKey)()) noexcept;

}  // namespace confbkp
