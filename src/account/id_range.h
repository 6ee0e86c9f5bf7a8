// The ids that a directory service may hand out beside this system's own accounts.
#pragma once

#include "account/kind.h"

namespace confbkp {

/// A span of ids, both ends included. Both ends 0 is no span: the service maps no ids.
struct IdRange {
    unsigned first = 0;
    unsigned last = 0;

    bool isNone() const { return first == 0 && last == 0; }
};

/// The first id of the span that this system keeps for itself: one that the platform reserves, or that a local
/// account of the kind has, or will have once the restore of h has written the backup's accounts of that kind, where
/// it is to. Absent when there is none; could not tell, logged, when the accounts cannot be listed. A span that is
/// found to cover one is logged, with what it is (as "uid range of the directory").
Answer<unsigned> findKeptId(_tag_qorv_confbkp* h, const AccountKind& kind, IdRange range, const char* what,
                            Where where = Where());

}  // namespace confbkp
