// The database layer as modules use it: owned statements and answers, and writes that cannot fail unnoticed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <qorvconf-backup/database.h>

#include "util/log.h"
#include "util/owned.h"

struct sqlite3;

namespace confbkp {

/// The key/value table in which most services keep their settings.
inline constexpr char kConfigTable[] = "confbkp_config_tb";

/// A statement made by sqlite's printf. Texts go in through %q or %Q, and may be std::string.
class Sql {
public:
    template <class... Values>
    explicit Sql(const char* format, const Values&... values) : _text(SQLCmdAlloc(format, _plain(values)...)) {
        if (!_text) {
            throw std::bad_alloc();
        }
    }

    const char* c_str() const { return _text.get(); }

private:
    static const char* _plain(const std::string& text) { return text.c_str(); }
    static const char* _plain(const char* text) { return text; }
    template <class Number, class = std::enable_if_t<std::is_arithmetic_v<Number>>>
    static Number _plain(Number number) {
        return number;
    }

    Owned<char, SQLCmdFree> _text;
};

/// A statement as a log may show it: of an insert's values only the first, which is its key; of any other, no text.
std::string withoutSecrets(std::string_view statement);

/// One row of an answer, valid while that answer lives.
class Row {
public:
    Row(const tag_SQLResult& table, int index) : _table(table), _index(index) {}

    /// NULL for an SQL NULL, for a column that the answer lacks, and, logged, for a value that holds a NUL byte, which
    /// a C string would cut short.
    const char* operator[](const char* column) const;
    /// The same by position, from 0.
    const char* at(int column) const;
    /// The whole value, NUL bytes and all; nothing for an SQL NULL and for a column that the answer lacks.
    std::optional<std::string_view> whole(const char* column) const;

private:
    tag_SQLResult _table;
    int _index;
};

/// The whole answer of a query.
class Rows {
public:
    /// Takes over a table of sqlite's.
    explicit Rows(const tag_SQLResult& table);

    auto begin() const { return _rows.begin(); }
    auto end() const { return _rows.end(); }
    size_t size() const { return _rows.size(); }
    bool empty() const { return _rows.empty(); }
    const Row& front() const { return _rows.front(); }
    /// An answer without rows has no columns either.
    bool hasColumn(const char* name) const;
    /// The answer in its exported form, valid while this lives.
    tag_SQLResult table() const { return {_cells.get(), static_cast<int>(size()), _columns}; }

private:
    Owned<char*, ConfBkpDBResultFree> _cells;
    int _columns;
    std::vector<Row> _rows;
};

/// Nothing when the query fails. query logs that in the caller's name; tryQuery leaves it to the caller.
std::optional<Rows> query(_tag_qorv_confbkp* h, const Sql& sql, Where where = Where());
std::optional<Rows> tryQuery(_tag_qorv_confbkp* h, const Sql& sql);

/// Runs one statement; a failure is logged in the caller's name, without the statement's secrets.
[[nodiscard]] bool execute(_tag_qorv_confbkp* h, const Sql& sql, Where where = Where());
/// The same for a caller that has a wording of its own: reason receives sqlite's message.
[[nodiscard]] bool tryExecute(_tag_qorv_confbkp* h, const Sql& sql, std::string& reason);

/// An SQL command list in which a statement that could not be queued fails the run.
class SqlBatch {
public:
    SqlBatch();

    template <class... Values>
    void add(const char* format, const Values&... values) {
        _push(Sql(format, values...));
    }

    /// Runs the statements in order, up to the first that fails.
    [[nodiscard]] bool run(_tag_qorv_confbkp* h) const;

private:
    void _push(const Sql& sql);

    Owned<sql_cmd_list, SQLCmdListFree> _head;
    sql_cmd_list* _tail;  // NULL once a statement was lost.
};

/// Closes a connection; a failure is logged.
void closeDatabase(sqlite3* db);
using Database = Owned<sqlite3, closeDatabase>;

/// Opens a database file and makes it when missing; NULL on failure.
Database openDatabase(const std::string& path);
/// Runs statements on a connection and gives sqlite's result code.
int runScript(sqlite3* db, const char* sql);

}  // namespace confbkp
