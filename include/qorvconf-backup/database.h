// The backup database. Every statement runs inside the handle's transaction.
//
// Statement formats are those of sqlite's printf: %q doubles single quotes, %Q also adds them, %w quotes a name.
#pragma once

#include <qorvconf-backup/api.h>

/// A whole answer as text: first the column names, then row after row. An SQL NULL is a NULL cell.
struct tag_SQLResult {
    char** result;
    int row;
    int column;
};

/// Statements to run in order. The list begins with a head that holds none.
struct sql_cmd_list {
    char* szCmd;
    sql_cmd_list* pNext;
};

extern "C" {

/// Runs a query. The caller passes out->result to ConfBkpDBResultFree, whatever the outcome.
QORVCONF_API int ConfBkpDBQuery(_tag_qorv_confbkp* h, const char* sql, tag_SQLResult* out);
/// The cell of a row, counted from 1, in the named column; NULL for an SQL NULL and when there is no such cell.
QORVCONF_API const char* ConfBkpDBGetValue(char** result, int row, int column, int rowIndex, const char* colName);
/// 1 when the answer has a column of that name, else 0.
QORVCONF_API int ConfBkpDBHasColumn(char** result, int row, int column, const char* name);
QORVCONF_API void ConfBkpDBResultFree(char** result);
QORVCONF_API bool ConfBkpDBHasTable(_tag_qorv_confbkp* h, const char* table);
/// The number of rows of a key/value table whose key begins with the prefix, or -1.
QORVCONF_API int QORVConfbkpServIsBkpCheck(_tag_qorv_confbkp* h, const char* table, const char* keyPrefix);

/// Formats a statement, which the caller passes to SQLCmdFree. NULL on failure.
QORVCONF_API char* SQLCmdAlloc(const char* format, ...);
QORVCONF_API void SQLCmdFree(char* statement);
/// 0, or sqlite's result code negated. errmsg, when given, receives sqlite's message for SQLCmdFree.
QORVCONF_API int SQLCmdExec(_tag_qorv_confbkp* h, const char* sql, char** errmsg);

/// A new head, which the caller passes to SQLCmdListFree. NULL on failure.
QORVCONF_API sql_cmd_list* SQLCmdListAlloc();
/// Appends a statement and gives its node; NULL, with the list as it was, on failure.
QORVCONF_API sql_cmd_list* SQLCmdListPush(sql_cmd_list* head, const char* format, ...);
/// Runs the statements up to the first that fails. Those before it stay written.
QORVCONF_API int SQLCmdListExec(_tag_qorv_confbkp* h, sql_cmd_list* head);
QORVCONF_API void SQLCmdListFree(sql_cmd_list* head);
}
