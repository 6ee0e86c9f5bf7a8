#pragma once

#include <sqlite3.h>

#include <optional>

#include "util/owned.h"
#include "util/sqlite.h"

namespace confbkp {

/// A statement on the backup's database that runs many times with bound values.
class PreparedStatement {
public:
    PreparedStatement(_tag_qorv_confbkp* h, const Sql& sql);

    explicit operator bool() const { return _statement != nullptr; }
    /// Why the last call failed, be that the constructor.
    const char* error() const;

    /// Rewinds the statement and gives ?1, ?2 and so on these numbers and texts.
    template <class... Values>
    [[nodiscard]] bool bind(const Values&... values) {
        sqlite3_reset(_statement.get());
        int index = 0;
        return (_bind(++index, values) && ...);
    }

    /// SQLITE_ROW, SQLITE_DONE or an error code.
    int step();

    /// A cell of the current row; nothing, or NULL, unless it holds that type.
    std::optional<long long> number(int column) const;
    const char* text(int column) const;

private:
    bool _bind(int index, long long number);
    bool _bind(int index, const char* text);

    sqlite3* _db;
    Owned<sqlite3_stmt, sqlite3_finalize> _statement;
};

}  // namespace confbkp
