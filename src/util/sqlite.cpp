#include "util/sqlite.h"

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <span>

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
    for (int i = 0; result && name && i < columns; ++i) {
        if (result[i] && std::strcmp(result[i], name) == 0) {
            return i;
        }
    }
    return -1;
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
    size_t end = start;
    do {
        end = std::min(statement.find('\'', end + 1), statement.size() - 1) + 1;
    } while (end < statement.size() && statement[end] == '\'');
    return end;
}

}  // namespace

int ConfBkpDBQuery(_tag_qorv_confbkp* h, const char* sql, tag_SQLResult* out) {
    if (out) {
        *out = {};
    }
    if (!checkDatabase(h) || !checkArgument(sql, "NULL != szSQLCmd") || !checkArgument(out, "NULL != resultSet")) {
        return -1;
    }
    if (const int result = sqlite3_get_table(h->db.get(), sql, &out->result, &out->row, &out->column, nullptr);
        result != SQLITE_OK) {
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
    if (index < 0 || rowIndex < 1 || rowIndex > row) {
        return nullptr;
    }
    return result[static_cast<size_t>(rowIndex) * column + index];
}

int ConfBkpDBHasColumn(char** result, int /*row*/, int column, const char* name) {
    return columnIndex(result, column, name) >= 0;
}

void ConfBkpDBResultFree(char** result) {
    sqlite3_free_table(result);
}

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
        delete std::exchange(head, head->pNext);
    }
}

namespace confbkp {

std::string withoutSecrets(std::string_view statement) {
    // What an insert quotes before its values is a name, and the first of its values is the row's key.
    bool isShown = strncasecmp(statement.data(), "insert", std::min(statement.size(), std::strlen("insert"))) == 0;
    bool inValues = false;
    std::string shown;
    while (!statement.empty()) {
        const size_t start = std::min(statement.find('\''), statement.size());
        const std::string plain(statement.substr(0, start));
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
    return column >= 0 && column < _table.column ? _table.result[static_cast<size_t>(_index) * _table.column + column]
                                                 : nullptr;
}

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
        _tail = SQLCmdListPush(_tail, "%s", sql.c_str());
    }
}

bool SqlBatch::run(_tag_qorv_confbkp* h) const {
    return _tail && SQLCmdListExec(h, _head.get()) == 0;
}

void closeDatabase(sqlite3* db) {
    if (const int result = sqlite3_close(db); result != SQLITE_OK) {
        LOG_ERROR("Failed to close sqlite3, ret = [%d]", result);
    }
}

Database openDatabase(const std::string& path) {
    Database db;
    if (sqlite3_open(path.c_str(), outPtr(db)) != SQLITE_OK) {
        return nullptr;
    }
    sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, static_cast<int>(kLargestStoredText));
    return db;
}

bool fitsLimit(std::string_view text, size_t limit, const char* what, Where where) {
    return OR_LOG_AT(where, text.size() <= limit, "The %s is %zu bytes long, more than the %zu that it may have", what,
                     text.size(), limit);
}

int runScript(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace confbkp
