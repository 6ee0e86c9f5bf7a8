// A folder's ACL as a backup gives it, less what no backup gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <qorvconf-backup/handle.h>

namespace confbkp {

/// The raw ACL of the backup's folder share without its entries that name one of the system's own accounts, each of
/// which is logged. Nothing, logged, when it is no raw ACL or an account cannot be looked up.
std::optional<std::string> aclFromBackup(_tag_qorv_confbkp& h, const char* share, std::string_view raw);

}  // namespace confbkp
