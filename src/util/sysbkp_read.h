// The typed values of a record's body, as the record readers use them. A failure is logged.
#pragma once

#include <optional>
#include <string>

namespace confbkp {

std::optional<long> readNumber(int fd);
/// Up to its terminator, if it has one.
std::optional<std::string> readText(int fd);
/// A number that says how many entries follow. Refused when it is negative or the body cannot hold that many.
std::optional<size_t> readCount(int fd);

}  // namespace confbkp
