// A directory service's password as a backup holds it: encrypted by the platform, which alone has the key.
#pragma once

#include "util/log.h"

namespace confbkp {

/// Sets a record's text to the cipher text of the password. A failure is logged.
[[nodiscard]] bool encryptPassword(const char* password, char*& field, Where where = Where());
/// Replaces a record's cipher text by the password. A failure is logged.
[[nodiscard]] bool decryptPassword(char*& field, Where where = Where());

}  // namespace confbkp
