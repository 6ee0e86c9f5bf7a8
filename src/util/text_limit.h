// A backup's texts are outside input, and whatever a restore writes from one stays on the appliance and goes into
// every later backup. So each text has a ceiling before it is written anywhere: the platform's own limit where it has
// one (a name, a description, a title), else kLargestStoredText, which this system's own values never reach. Both ends
// hold the same ceiling: an export that a restore would refuse fails at the export.
#pragma once

#include <cstddef>
#include <string_view>

#include "util/log.h"

namespace confbkp {

/// The longest text or blob in one cell of a backup's database. Every database that the library opens holds to it, so
/// an export fails to write a longer one, and a restore fails to read it ("string or blob too big"), which fails the
/// service that asked. The largest cells that this system writes are whole settings files and compressed lists of a few
/// megabytes.
inline constexpr size_t kLargestStoredText = size_t{64} << 20;

/// Whether a text from a backup fits a limit of the platform's, in bytes. A longer one is logged with what it is (as
/// "description of user [alice]"), never with its value.
[[nodiscard]] bool fitsLimit(std::string_view text, size_t limit, const char* what, Where where = Where());

}  // namespace confbkp
