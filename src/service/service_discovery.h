#pragma once

#include <qorvconf-backup/service/afp.h>
#include <qorvconf-backup/service/service_discovery.h>

namespace confbkp {

/// Adds what an older backup says about announcements among its AFP rows. A failure is logged.
[[nodiscard]] bool foldInLegacyAfp(const ConfbkpAFPConf& afp, ConfbkpServiceDiscoveryConf& conf);

}  // namespace confbkp
