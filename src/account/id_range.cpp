#include "account/id_range.h"

#include <algorithm>

#include "account/tables.h"
#include "util/strings.h"

namespace confbkp {
namespace {

// The platform reserves no id from here on, so a span is asked about no further than this, however wide it is.
constexpr unsigned kReservedIdsEnd = 65536;

Answer<unsigned> findReservedId(const AccountKind& kind, IdRange range) {
    const unsigned last = std::min(range.last, kReservedIdsEnd - 1);
    for (unsigned id = range.first; id <= last && range.first < kReservedIdsEnd; ++id) {
        if (kind.isSystem(id) || kind.isReserved(id) == 1) {
            return Answer<unsigned>::found(id);
        }
    }
    return Answer<unsigned>::absent();
}

Answer<unsigned> findLocalId(const AccountKind& kind, IdRange range, Where where) {
    StringList names(where);
    if (kind.enumerate(names.out(), AUTH_LOCAL, nullptr) < 0) {
        LOG_PLATFORM_ERROR_AT(where, "Failed to list the local %ss", kind.noun);
        return Answer<unsigned>::unknown();
    }
    for (const char* name : names) {
        const FoundAccount local = kind.findByName(name);
        if (local.isUnknown()) {
            LOG_ERROR_AT(where, "%s with name=[%s] qorverr=[0x%04X %s:%d]", kind.findByNameFailure, name,
                         PLATFORM_ERROR);
            return Answer<unsigned>::unknown();
        }
        if (local.isFound() && local->id >= range.first && local->id <= range.last) {
            return Answer<unsigned>::found(local->id);
        }
    }
    return Answer<unsigned>::absent();
}

// The accounts that the restore writes keep their ids, and are local ones from then on: a restore run again after one
// that died, which finds them here already, judges as the first run did.
Answer<unsigned> findRestoredId(_tag_qorv_confbkp* h, const AccountKind& kind, IdRange range, Where where) {
    if (!ConfBkpIsRstService(h, kind.noun)) {
        return Answer<unsigned>::absent();
    }
    const auto accounts = readAccounts(h, kind, where);
    if (!accounts) {
        return Answer<unsigned>::unknown();
    }
    const auto covered = std::ranges::find_if(
        *accounts, [&](const StoredAccount& account) { return account.id >= range.first && account.id <= range.last; });
    return covered == accounts->end() ? Answer<unsigned>::absent() : Answer<unsigned>::found(covered->id);
}

}  // namespace

Answer<unsigned> findKeptId(_tag_qorv_confbkp* h, const AccountKind& kind, IdRange range, const char* what,
                            Where where) {
    if (range.isNone()) {
        return Answer<unsigned>::absent();
    }
    Answer<unsigned> kept = findReservedId(kind, range);
    if (kept.isAbsent()) {
        kept = findLocalId(kind, range, where);
    }
    if (kept.isAbsent()) {
        kept = findRestoredId(h, kind, range, where);
    }
    if (kept.isFound()) {
        LOG_ERROR_AT(where, "The %s [%u-%u] covers the %s [%u], which this system keeps for its own %ss", what,
                     range.first, range.last, kind.idColumn, *kept, kind.noun);
    }
    return kept;
}

}  // namespace confbkp
