// Whether the accounts of a backup fit this system.
#pragma once

#include "account/kind.h"

namespace confbkp {

/// How an account of a backup is known to exist here already.
enum class MatchBy { Id, Name };

/// For each of the accounts, whether it exists locally. Nothing, with a log line, when a lookup fails.
std::optional<std::vector<bool>> findExisting(const AccountKind& kind, const Accounts& accounts, MatchBy match,
                                              Where where = Where());

/// The most accounts that this system takes, or -1.
int readCapacity(const AccountKind& kind, Where where = Where());

/// The body of a limit check: 1 when the accounts do not fit, else 0 or -1. max is set once the limit is needed.
int checkLimit(const AccountKind& kind, const Accounts& accounts, MatchBy match, int& max, Where where = Where());

/// Checks the arguments of a limit check, and clears its output.
[[nodiscard]] bool beginLimitCheck(const _tag_qorv_confbkp* h, int* max, Where where = Where());

}  // namespace confbkp
