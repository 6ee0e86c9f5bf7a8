/*
 * Runs SQL on the backup's sqlite connection and gives answers in two forms: a flat array of cells
 * for the exported functions, and Row and Rows objects over such an array. A query passes through
 * ConfBkpDBQuery() to selectCells(), which gathers copies in Cells and releases them as one block
 * that freeCells() later takes apart. Because hidden slots lie before the first cell, reading and
 * freeing need the very pointer that the query returned. Writes go through SQLCmdExec(), singly or
 * from a linked list whose head holds no statement.
 */
#include "util/sqlite.h"

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "confbkp_handle.h"
#include "util/text_limit.h"

using namespace confbkp;

namespace {

bool checkDatabase(const _tag_qorv_confbkp* h, Where where = Where()) {
    return checkArgument(h, "((void *)0) != pConfBkp", where) &&
           checkArgument(h->db != nullptr, "((void *)0) != pConfBkp->db", where);
}

// Negative when the answer has no such column.
int columnIndex(char** result, int columns, const char* name) {
    // The first row of cells holds the column names. Case matters, and of two columns with the
    // same name the first wins. A NULL result or name ends the loop at once, so callers need no
    // check of their own.
    for (int i = 0; result && name && i < columns; ++i) {
        if (result[i] && std::strcmp(result[i], name) == 0) {
            return i;
        }
    }
    return -1;
}

// A table of cells as ConfBkpDBResultFree frees it. Two hidden slots come before the cells: the lengths of the cells
// (NULL when no cell holds a NUL byte, so that every length is the C string's), then how many slots there are.
constexpr size_t kHiddenSlots = 2;

// Holds the copies while a query runs and frees them if it fails. Cell n sits in _slots[n + 2],
// behind the hidden slots, and its length in _lengths[n].
class Cells {
public:
    Cells() = default;
    Cells(const Cells&) = delete;
    Cells& operator=(const Cells&) = delete;
    ~Cells() {
        // subspan() needs at least kHiddenSlots entries, which the initial value of _slots and the
        // resize in release() both provide.
        for (char* cell : std::span(_slots).subspan(kHiddenSlots)) {
            sqlite3_free(cell);
        }
    }

    // A copy of every byte, so that a reader can tell a cell that holds a NUL byte from a shorter one.
    bool add(const void* bytes, int size) {
        // An SQL NULL still takes a place in both vectors, or the cells after it would shift.
        char* copy = nullptr;
        if (bytes) {
            copy = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size) + 1));
            if (!copy) {
                return false;
            }
            std::memcpy(copy, bytes, static_cast<size_t>(size));
            copy[size] = '\0';
            // The search leaves out the terminator just written, so only a NUL byte within the
            // value itself sets the flag, which then holds for the whole table.
            _holdsNul = _holdsNul || std::memchr(copy, '\0', static_cast<size_t>(size)) != nullptr;
        }
        _slots.push_back(copy);
        _lengths.push_back(size);
        return true;
    }

    // If either allocation fails, _slots still holds the cells and the destructor frees them. An
    // answer without cells still gets a block, so NULL means out of memory.
    char** release() {
        int* lengths = nullptr;
        if (_holdsNul) {
            lengths = static_cast<int*>(sqlite3_malloc64(sizeof(int) * _lengths.size()));
            if (!lengths) {
                return nullptr;
            }
            std::copy(_lengths.begin(), _lengths.end(), lengths);
        }
        auto** block = static_cast<char**>(sqlite3_malloc64(sizeof(char*) * _slots.size()));
        if (!block) {
            sqlite3_free(lengths);
            return nullptr;
        }
        std::copy(_slots.begin(), _slots.end(), block);
        block[0] = reinterpret_cast<char*>(lengths);
        // The count includes the hidden slots. One row of two columns has two names and two
        // values, so 6 is stored, and freeCells() frees slots 2 to 5 as cells.
        block[1] = reinterpret_cast<char*>(static_cast<uintptr_t>(_slots.size()));
        // The block owns the cells from here on; without this the destructor would free them a
        // second time.
        _slots.resize(kHiddenSlots);
        return block + kHiddenSlots;
    }

private:
    std::vector<char*> _slots = std::vector<char*>(kHiddenSlots);
    std::vector<int> _lengths;
    bool _holdsNul = false;
};

char** blockOf(char** cells) {
    return cells - kHiddenSlots;
}

void freeCells(char** cells) {
    if (!cells) {
        return;
    }
    char** block = blockOf(cells);
    const auto count = static_cast<size_t>(reinterpret_cast<uintptr_t>(block[1]));
    for (size_t i = kHiddenSlots; i < count; ++i) {
        sqlite3_free(block[i]);
    }
    sqlite3_free(block[0]);
    sqlite3_free(block);
}

// The whole of a cell, NUL bytes and all.
std::optional<std::string_view> wholeCell(char** cells, size_t index) {
    const char* cell = cells[index];
    if (!cell) {
        return std::nullopt;
    }
    // The lengths count from the first cell, names included, just as index does.
    const auto* lengths = reinterpret_cast<const int*>(blockOf(cells)[0]);
    return lengths ? std::string_view(cell, static_cast<size_t>(lengths[index])) : std::string_view(cell);
}

// A cell as a C string may stand for it: one that holds a NUL byte would pass for a shorter value, so it reads as
// NULL, which fails whoever needs it.
const char* cellText(char** cells, size_t index, const char* column) {
    const auto whole = wholeCell(cells, index);
    if (whole && whole->find('\0') != std::string_view::npos) {
        LOG_ERROR("The value of [%s] in the backup holds a NUL byte", orEmpty(column));
        return nullptr;
    }
    return cells[index];
}

// As sqlite3_get_table answers: the column names first, then the cells row by row. Each cell is kept whole.
int selectCells(sqlite3* db, const char* sql, tag_SQLResult& out) {
    Cells cells;
    int rows = 0;
    int columns = 0;
    int result = SQLITE_OK;
    // The text may hold several statements: sqlite moves rest past the one it compiled. A stretch
    // of blanks or comments gives a NULL statement with SQLITE_OK, and the loop goes on.
    for (const char* rest = sql; result == SQLITE_OK && rest && *rest;) {
        Owned<sqlite3_stmt, sqlite3_finalize> statement;
        result = sqlite3_prepare_v2(db, rest, -1, outPtr(statement), &rest);
        while (result == SQLITE_OK && statement && (result = sqlite3_step(statement.get())) == SQLITE_ROW) {
            const int count = sqlite3_column_count(statement.get());
            // Names are taken along with the first row, so an answer without rows has 0 columns.
            // rows runs on across statements: a later one adds its rows to the same table without
            // names, and must have as many columns.
            if (rows == 0) {
                columns = count;
                for (int i = 0; i < count; ++i) {
                    const char* name = sqlite3_column_name(statement.get(), i);
                    result = name && cells.add(name, static_cast<int>(std::strlen(name))) ? result : SQLITE_NOMEM;
                }
            } else if (count != columns) {
                result = SQLITE_ERROR;
            }
            for (int i = 0; result == SQLITE_ROW && i < count; ++i) {
                // The order matters: reading a value as text may convert it, after which its type
                // is undefined. The size is asked last, so that it is that of the text form, 2 for
                // the integer 42.
                const bool isNull = sqlite3_column_type(statement.get(), i) == SQLITE_NULL;
                const unsigned char* text = isNull ? nullptr : sqlite3_column_text(statement.get(), i);
                const int size = sqlite3_column_bytes(statement.get(), i);
                // A value that is not NULL but gives no text could not be converted; the
                // connection's error code tells one that is too long from a lack of memory.
                if (!isNull && !text) {
                    result = sqlite3_errcode(db) == SQLITE_TOOBIG ? SQLITE_TOOBIG : SQLITE_NOMEM;
                } else if (!cells.add(text, size)) {
                    result = SQLITE_NOMEM;
                }
            }
            // SQLITE_OK lets the loop step again. SQLITE_DONE ends it and is turned into SQLITE_OK
            // below, so that the next statement gets its turn.
            result = result == SQLITE_ROW ? SQLITE_OK : result;
            rows += result == SQLITE_OK ? 1 : 0;
        }
        result = result == SQLITE_DONE ? SQLITE_OK : result;
    }
    if (result != SQLITE_OK) {
        return result;
    }
    out.result = cells.release();
    if (!out.result) {
        return SQLITE_NOMEM;
    }
    out.row = rows;
    out.column = columns;
    return SQLITE_OK;
}

bool runAndReport(_tag_qorv_confbkp* h, const char* sql, Where where) {
    Owned<char, SQLCmdFree> reason;
    if (SQLCmdExec(h, sql, outPtr(reason)) == 0) {
        return true;
    }
    LOG_ERROR_AT(where, "Cann't exec cmd: %s %s", withoutSecrets(sql).c_str(), orEmpty(reason.get()));
    return false;
}

// Just past the text literal that opens at start, in which a doubled quote stands for a quote.
size_t endOfLiteral(std::string_view statement, size_t start) {
    // A quote right after the one found is the second of a pair, so the search goes on: for 'a''b'
    // end is first 3, then 6. In a literal that is never closed, find() gives npos and min() makes
    // end the statement's size.
    size_t end = start;
    do {
        end = std::min(statement.find('\'', end + 1), statement.size() - 1) + 1;
    } while (end < statement.size() && statement[end] == '\'');
    return end;
}

}  // namespace

int ConfBkpDBQuery(_tag_qorv_confbkp* h, const char* sql, tag_SQLResult* out) {
    // Cleared before any check can fail, so that the result may go to ConfBkpDBResultFree()
    // whatever is returned.
    if (out) {
        *out = {};
    }
    if (!checkDatabase(h) || !checkArgument(sql, "NULL != szSQLCmd") || !checkArgument(out, "NULL != resultSet")) {
        return -1;
    }
    if (const int result = selectCells(h->db.get(), sql, *out); result != SQLITE_OK) {
        // A cell over the ceiling is the backup's fault, and its service fails: that must show in the log.
        if (result == SQLITE_TOOBIG) {
            LOG_ERROR("A value in the backup is longer than %zu bytes: %s", kLargestStoredText, sql);
        }
        LOG_TRACE("Can't select database: %s %s", sql, sqlite3_errmsg(h->db.get()));
        return -1;
    }
    return 0;
}

const char* ConfBkpDBGetValue(char** result, int row, int column, int rowIndex, const char* colName) {
    const int index = columnIndex(result, column, colName);
    // Data rows count from 1, since row 0 holds the names. With 3 columns, row 2 and column index
    // 1 lead to cell 2 * 3 + 1 = 7.
    if (index < 0 || rowIndex < 1 || rowIndex > row) {
        return nullptr;
    }
    return cellText(result, static_cast<size_t>(rowIndex) * column + index, colName);
}

int ConfBkpDBHasColumn(char** result, int /*row*/, int column, const char* name) {
    return columnIndex(result, column, name) >= 0;
}

void ConfBkpDBResultFree(char** result) {
    freeCells(result);
}

// Returns how many rows have a matching key, not a yes or no, and -1 on failure. The format's %%
// becomes one %, so the prefix ab searches for 'ab%'.
int QORVConfbkpServIsBkpCheck(_tag_qorv_confbkp* h, const char* table, const char* keyPrefix) try {
    if (!h || !table || !keyPrefix) {
        LOG_ERROR("Paremeter error!");
        return -1;
    }
    const auto rows = query(h, Sql("SELECT * FROM '%q' WHERE key LIKE '%q%%';", table, keyPrefix));
    return rows ? static_cast<int>(rows->size()) : -1;
} catch (...) {
    return failOnException(-1);
}

char* SQLCmdAlloc(const char* format, ...) {
    if (!checkArgument(format, "NULL != szFormat")) {
        return nullptr;
    }
    va_list values;
    va_start(values, format);
    char* statement = sqlite3_vmprintf(format, values);
    va_end(values);
    return statement;
}

void SQLCmdFree(char* statement) {
    sqlite3_free(statement);
}

int SQLCmdExec(_tag_qorv_confbkp* h, const char* sql, char** errmsg) {
    if (!checkDatabase(h) || !checkArgument(sql, "NULL != szSQLCmd")) {
        return -1;
    }
    // sqlite's result codes are positive, so a failure comes back negative: a violated constraint,
    // 19, gives -19. The message is sqlite's memory and is freed with SQLCmdFree(); a failed
    // argument check leaves errmsg untouched.
    return -sqlite3_exec(h->db.get(), sql, nullptr, nullptr, errmsg);
}

sql_cmd_list* SQLCmdListAlloc() {
    return new (std::nothrow) sql_cmd_list{};
}

sql_cmd_list* SQLCmdListPush(sql_cmd_list* head, const char* format, ...) {
    if (!checkArgument(head, "NULL != pHead") || !checkArgument(format, "NULL != szFormat")) {
        return nullptr;
    }
    va_list values;
    va_start(values, format);
    // Owned until the node takes it, so that a failed node allocation frees it.
    Owned<char, SQLCmdFree> statement(sqlite3_vmprintf(format, values));
    va_end(values);
    if (!statement) {
        LOG_ERROR("sqlite3_vmprintf() failed, err=[%d/%m]", errno);
        return nullptr;
    }
    sql_cmd_list* node = SQLCmdListAlloc();
    if (!node) {
        LOG_ERROR("calloc() failed, err=[%d/%m]", errno);
        return nullptr;
    }
    node->szCmd = statement.release();

    // head may be any node of the list. SqlBatch passes the node it got last, which spares it the
    // walk.
    sql_cmd_list* tail = head;
    while (tail->pNext) {
        tail = tail->pNext;
    }
    tail->pNext = node;
    return node;
}

int SQLCmdListExec(_tag_qorv_confbkp* h, sql_cmd_list* head) try {
    if (!checkDatabase(h) || !checkArgument(head, "NULL != pHead")) {
        return -1;
    }
    // No transaction is opened here: unless the caller has one open, the statements before a
    // failed one stay in effect.
    for (const sql_cmd_list* node = head->pNext; node; node = node->pNext) {
        if (!node->szCmd) {
            LOG_ERROR("sqlite cmd not found!");
        } else if (!runAndReport(h, node->szCmd, Where())) {
            return -1;
        }
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

void SQLCmdListFree(sql_cmd_list* head) {
    while (head) {
        SQLCmdFree(head->szCmd);
        // exchange() reads pNext and moves head on before the old node is deleted.
        delete std::exchange(head, head->pNext);
    }
}

namespace confbkp {

// Takes plain text and literals in turn. In INSERT INTO 'tb' VALUES('k','v') both 'tb' and 'k' are
// shown; the comma after 'k' then clears isShown for good, and 'v' becomes kHidden.
std::string withoutSecrets(std::string_view statement) {
    // What an insert quotes before its values is a name, and the first of its values is the row's key.
    bool isShown = strncasecmp(statement.data(), "insert", std::min(statement.size(), std::strlen("insert"))) == 0;
    bool inValues = false;
    std::string shown;
    while (!statement.empty()) {
        const size_t start = std::min(statement.find('\''), statement.size());
        const std::string plain(statement.substr(0, start));
        // In the piece that holds the word, the search for a comma starts there, so the commas of
        // a column list before it do not count.
        const char* values = inValues ? plain.c_str() : strcasestr(plain.c_str(), "values");
        inValues = values != nullptr;
        isShown = isShown && !(inValues && std::strchr(values, ','));
        shown += plain;
        if (start == statement.size()) {
            break;
        }
        const size_t end = endOfLiteral(statement, start);
        shown += isShown ? statement.substr(start, end - start) : kHidden;
        statement.remove_prefix(end);
    }
    return shown;
}

const char* Row::operator[](const char* column) const {
    return ConfBkpDBGetValue(_table.result, _table.row, _table.column, _index, column);
}

const char* Row::at(int column) const {
    return column >= 0 && column < _table.column
               ? cellText(_table.result, static_cast<size_t>(_index) * _table.column + column, _table.result[column])
               : nullptr;
}

std::optional<std::string_view> Row::whole(const char* column) const {
    const int index = columnIndex(_table.result, _table.column, column);
    return index < 0 ? std::nullopt : wholeCell(_table.result, static_cast<size_t>(_index) * _table.column + index);
}

// _cells takes the table over first, so it is freed even if reserve() throws. Each Row copies the
// pointer and counts rather than referring to this object, and so outlasts a move of it.
Rows::Rows(const tag_SQLResult& table) : _cells(table.result), _columns(table.column) {
    _rows.reserve(table.row);
    for (int index = 1; index <= table.row; ++index) {
        _rows.emplace_back(table, index);
    }
}

bool Rows::hasColumn(const char* name) const {
    return columnIndex(_cells.get(), _columns, name) >= 0;
}

std::optional<Rows> tryQuery(_tag_qorv_confbkp* h, const Sql& sql) {
    tag_SQLResult table{};
    const bool succeeded = ConfBkpDBQuery(h, sql.c_str(), &table) == 0;
    Rows rows(table);
    return succeeded ? std::optional(std::move(rows)) : std::nullopt;
}

std::optional<Rows> query(_tag_qorv_confbkp* h, const Sql& sql, Where where) {
    auto rows = tryQuery(h, sql);
    if (!rows) {
        LOG_ERROR_AT(where, "Failed to query database, SQL command=[%s].", sql.c_str());
    }
    return rows;
}

bool execute(_tag_qorv_confbkp* h, const Sql& sql, Where where) {
    return runAndReport(h, sql.c_str(), where);
}

bool tryExecute(_tag_qorv_confbkp* h, const Sql& sql, std::string& reason) {
    Owned<char, SQLCmdFree> message;
    const int result = SQLCmdExec(h, sql.c_str(), outPtr(message));
    reason = orEmpty(message.get());
    return result == 0;
}

SqlBatch::SqlBatch() : _head(new sql_cmd_list{}), _tail(_head.get()) {}

void SqlBatch::_push(const Sql& sql) {
    if (_tail) {
        // A failed push leaves _tail NULL for good, and run() then executes nothing. Going through
        // %s keeps percent signs in the statement from being read as formats.
        _tail = SQLCmdListPush(_tail, "%s", sql.c_str());
    }
}

bool SqlBatch::run(_tag_qorv_confbkp* h) const {
    return _tail && SQLCmdListExec(h, _head.get()) == 0;
}

void closeDatabase(sqlite3* db) {
    // sqlite refuses with SQLITE_BUSY while a statement is not finalized, and the connection then
    // stays open.
    if (const int result = sqlite3_close(db); result != SQLITE_OK) {
        LOG_ERROR("Failed to close sqlite3, ret = [%d]", result);
    }
}

Database openDatabase(const std::string& path) {
    Database db;
    // sqlite3_open() usually makes a handle even when it fails; db owns it, so the early return
    // closes it.
    if (sqlite3_open(path.c_str(), outPtr(db)) != SQLITE_OK) {
        return nullptr;
    }
    // Reading a longer value then fails with SQLITE_TOOBIG, which ConfBkpDBQuery() logs.
    sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, static_cast<int>(kLargestStoredText));
    return db;
}

int runScript(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace confbkp
