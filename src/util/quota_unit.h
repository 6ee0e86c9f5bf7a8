// The platform counts quotas in single precision, and a backup in whole numbers.
#pragma once

#include <cstdint>
#include <optional>

#include <qorv/quota.h>

namespace confbkp {

/// The limit without its fraction; nothing when that is negative or no number.
inline std::optional<long long> wholeQuota(float limit) {
    constexpr float kFirstTooLarge = 0x1p63F;
    return limit > -1 && limit < kFirstTooLarge ? std::optional(static_cast<long long>(limit)) : std::nullopt;
}

inline float sizeInQuotaUnit(const QORVVOLInfo& volume) {
    return QORVUnitTrans(kBytesToQuotaUnit, static_cast<float>(volume.totalBytes));
}

/// What a quota is lowered to on a volume of that size; nothing when it fits as it is.
inline std::optional<long long> loweredQuota(long long quota, float size) {
    return static_cast<float>(quota) >= size ? std::optional(wholeQuota(size - 1).value_or(-1)) : std::nullopt;
}

}  // namespace confbkp
