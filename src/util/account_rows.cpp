#include "util/account_rows.h"

#include <set>

#include "util/sqlite.h"
#include "util/strings.h"

namespace confbkp {

std::optional<uint32_t> parseAccountId(const char* text) {
    return parseNumber<uint32_t>(text);
}

std::optional<std::vector<AccountRow>> readAccountRows(_tag_qorv_confbkp* h, const char* table, const char* idColumn,
                                                       Where where) {
    const auto rows = query(h, Sql("select name,%s from %s", idColumn, table), where);
    if (!rows) {
        return std::nullopt;
    }
    std::vector<AccountRow> accounts;
    std::set<std::string, std::less<>> names;
    std::set<uint32_t> ids;
    for (const Row& row : *rows) {
        const char* name = row.at(0);
        const char* cell = row.at(1);
        if (!name || !cell) {
            LOG_ERROR_AT(where, "Row %zu of %s has no %s", accounts.size() + 1, table, name ? idColumn : "name");
            return std::nullopt;
        }
        const auto id = parseAccountId(cell);
        if (!id) {
            LOG_ERROR_AT(where, "Fail to strtoul() with szValue=[%s]", cell);
            return std::nullopt;
        }
        if (!names.insert(name).second || !ids.insert(*id).second) {
            LOG_ERROR_AT(where, "%s holds [%s] or %s %u twice", table, name, idColumn, *id);
            return std::nullopt;
        }
        accounts.push_back({name, *id});
    }
    return accounts;
}

}  // namespace confbkp
