#include "util/prepared_statement.h"

#include "confbkp_handle.h"

namespace confbkp {

PreparedStatement::PreparedStatement(_tag_qorv_confbkp* h, const Sql& sql) : _db(h->db.get()) {
    if (_db) {
        sqlite3_prepare_v2(_db, sql.c_str(), -1, outPtr(_statement), nullptr);
    }
}

const char* PreparedStatement::error() const {
    return _db ? sqlite3_errmsg(_db) : "no database";
}

int PreparedStatement::step() {
    return sqlite3_step(_statement.get());
}

std::optional<long long> PreparedStatement::number(int column) const {
    if (sqlite3_column_type(_statement.get(), column) != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return sqlite3_column_int64(_statement.get(), column);
}

const char* PreparedStatement::text(int column) const {
    if (sqlite3_column_type(_statement.get(), column) != SQLITE_TEXT) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(sqlite3_column_text(_statement.get(), column));
}

bool PreparedStatement::_bind(int index, long long number) {
    return sqlite3_bind_int64(_statement.get(), index, number) == SQLITE_OK;
}

bool PreparedStatement::_bind(int index, const char* text) {
    return sqlite3_bind_text(_statement.get(), index, text, -1, SQLITE_TRANSIENT) == SQLITE_OK;
}

}  // namespace confbkp
