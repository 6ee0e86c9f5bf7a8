#include "account/limits.h"

#include <algorithm>
#include <cerrno>

#include "util/system.h"

namespace confbkp {

std::optional<std::vector<bool>> findExisting(const AccountKind& kind, const Accounts& accounts, MatchBy match,
                                              Where where) {
    std::vector<bool> existing;
    for (const Account& account : accounts) {
        const FoundAccount local =
            match == MatchBy::Id ? findById(kind, account.id, where) : kind.findByName(account.name);
        if (local.isKnown()) {
            existing.push_back(local.isFound());
            continue;
        }
        if (match == MatchBy::Name) {
            LOG_ERROR_AT(where, "QORV%sGetLocal() with name=[%s],qorverr=[0x%04X %s:%d]", kind.title, account.name,
                         PLATFORM_ERROR);
        }
        return std::nullopt;
    }
    return existing;
}

int readCapacity(const AccountKind& kind, Where where) {
    constexpr size_t kValueSize = 40;
    const Answer<std::string> stated = readSetting(kDefaultSettings, kind.capacityKey, kValueSize);
    if (stated.isUnknown()) {
        LOG_ERROR_AT(where, "BRIKCFileGetKeyValue(%s,%s) failed [0x%04X %s:%d]", kDefaultSettings, kind.capacityKey,
                     PLATFORM_ERROR);
    }
    const std::string value = stated.valueOr("");
    const long long capacity = leadingNumber(value.c_str());
    if (capacity < 0 || !std::in_range<int>(capacity) || (capacity == 0 && !value.starts_with('0'))) {
        errno = EINVAL;
        LOG_ERROR_AT(where, "failed to get %s max, err=[%d/%m]", kind.noun, errno);
        return -1;
    }
    return static_cast<int>(capacity);
}

int checkLimit(const AccountKind& kind, const Accounts& accounts, MatchBy match, int& max, Where where) {
    if (accounts.empty()) {
        return 0;
    }
    max = readCapacity(kind, where);
    if (max < 0) {
        return -1;
    }
    if (std::ssize(accounts) > max) {
        LOG_ERROR_AT(where, "%ss to be restored [%zu] exceeds max %s limit[%d]", kind.title, accounts.size(), kind.noun,
                     max);
        return 1;
    }
    const int current = kind.count(AUTH_LOCAL);
    if (current < 0) {
        LOG_ERROR_AT(where, "QORV%sTotalNum() failed [0x%04X %s:%d]", kind.title, PLATFORM_ERROR);
        return -1;
    }
    const auto existing = findExisting(kind, accounts, match, where);
    if (!existing) {
        return -1;
    }
    const auto added = static_cast<int>(std::count(existing->begin(), existing->end(), false));
    if (added > 0 && max - current < added) {
        LOG_ERROR_AT(where, "%ss to be increased [%d] exceeds (max %s limit[%d] - current[%d])", kind.title, added,
                     kind.noun, max, current);
        return 1;
    }
    return 0;
}

bool beginLimitCheck(const _tag_qorv_confbkp* h, int* max, Where where) {
    if (max) {
        *max = 0;
    }
    return checkHandle(h, where) && checkArgument(max, "NULL != pMax", where);
}

}  // namespace confbkp
