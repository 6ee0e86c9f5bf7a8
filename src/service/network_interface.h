// Rules and routes name interfaces, so they are offered only together with interface settings that fit this system.
#pragma once

#include <string>

#include <qorvconf-backup/service_node.h>

#include "util/answer.h"

namespace confbkp {

/// Found when the backup holds interface settings that can be restored here; could not tell, logged, when its row
/// cannot be read or the platform cannot tell.
Answer<> doInterfacesFit(_tag_qorv_confbkp* h) noexcept;
/// The same, false when that cannot be told.
bool NetworkInterfaceSupport(_tag_qorv_confbkp* h) noexcept;
/// A list function by the fit alone: an error when the platform cannot tell, so that the service is still offered and
/// its import, which asks again, reports the failure.
QORV::Backup::ConfListResult listByFit(_tag_qorv_confbkp* h) noexcept;

/// The list function of such a service: present when its row can be read and the interfaces fit.
QORV::Backup::ConfListResult listIfInterfacesFit(_tag_qorv_confbkp* h, std::string (*configKey)()) noexcept;

}  // namespace confbkp
