// A backup's texts are outside input, and whatever a restore writes from one stays on the appliance and goes into
// every later backup. So each text has a ceiling before it is written anywhere: the platform's own limit where it has
// one (a name, a description, a title), else kLargestStoredText, which this system's own values never reach. An export
// carries what the appliance holds, up to the cell ceiling, so that one long value stops no backup; a restore that
// refuses a value fails that service alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// The largest file that a restore writes from one member of a backup: the platform's limit where it has one, else one
// that this system's own files never reach. Each is checked before anything is written, so that a small backup that
// inflates cannot fill the system partition.

/// A login page image, as the platform takes it.
inline constexpr uint64_t kLargestLoginImage = 8'000'000;
/// NFS's Kerberos keytab: a few keys of a few principals.
inline constexpr uint64_t kLargestKeytab = uint64_t{1} << 20;
/// The key file of an encrypted shared folder: one key.
inline constexpr uint64_t kLargestShareKey = uint64_t{64} << 10;
/// A settings file that a service keeps whole (the hybrid cloud share's, the TLS profiles' store).
inline constexpr uint64_t kLargestSettingsFile = uint64_t{16} << 20;

/// Whether the regular file at path, a member of a backup, is no larger than limit. A larger one is logged with what
/// it is; one that cannot be looked at is logged and fails too.
[[nodiscard]] bool fitsFileLimit(const std::string& path, uint64_t limit, const char* what, Where where = Where());
/// The same for a member of an unpacked backup that may be absent, which passes: one that is there is a regular file
/// (findInBackup) no larger than limit.
[[nodiscard]] bool isAbsentOrFits(const std::string& backupFolder, std::string_view member, uint64_t limit,
                                  const char* what, Where where = Where());

}  // namespace confbkp
