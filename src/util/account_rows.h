// A backup's account table is outside input. Before anything is written from it, each of its rows must name one
// account: a name, and an id that is a 32-bit unsigned number, neither of them shared with another row. A backup that
// breaks that is refused whole, since any lookup by name or id would otherwise pick one row and pass over the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/log.h"

struct _tag_qorv_confbkp;

namespace confbkp {

struct AccountRow {
    std::string name;
    uint32_t id;
};

/// Every row of the table, in row order. Nothing, with a log line, when the table cannot be read, a name or id is
/// NULL, an id is not a decimal number from 0 to 2^32-1, or a name or an id stands in two rows.
std::optional<std::vector<AccountRow>> readAccountRows(_tag_qorv_confbkp* h, const char* table, const char* idColumn,
                                                       Where where = Where());

/// The whole text as a 32-bit unsigned decimal number: no sign, no blank, nothing read modulo 2^32.
std::optional<uint32_t> parseAccountId(const char* text);

}  // namespace confbkp
