// Unsigned 64-bit values in a backup's tables: bandwidth rates and quotas.
//
// sqlite keeps an integer above 2^63-1 only as an inexact REAL, so this system writes such a value as the signed
// integer of the same 64 bits. A peer that formats the value as an unsigned number gets a REAL there instead.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "util/log.h"
#include "util/strings.h"

namespace confbkp {

/// How such a value is written.
inline long long storedForm(uint64_t value) {
    return static_cast<long long>(value);
}

/// What a reader takes: a decimal integer, unsigned or in the signed form, or a REAL that holds a whole number, which
/// becomes the nearest value, clamped to 0 and 2^64-1, with a log line that names the column. Nothing for NULL, a
/// fraction or any other text.
inline std::optional<uint64_t> storedUnsigned(const char* text, const char* column, Where where = Where()) {
    if (const auto value = parseNumber<uint64_t>(text)) {
        return value;
    }
    if (const auto bits = parseNumber<long long>(text)) {
        return static_cast<uint64_t>(*bits);
    }
    const std::string_view digits = orEmpty(text);
    double real = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), real);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(real) ||
        real != std::trunc(real)) {
        return std::nullopt;
    }
    constexpr double kFirstTooLarge = 0x1p64;
    const uint64_t value = real <= 0 ? 0 : real >= kFirstTooLarge ? UINT64_MAX : static_cast<uint64_t>(real);
    LOG_ERROR_AT(where, "%s[%s] is a real number, taken as [%llu]", column, text,
                 static_cast<unsigned long long>(value));
    return value;
}

}  // namespace confbkp
