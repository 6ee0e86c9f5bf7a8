/*
 * Runs the database layer on real SQLite files: a test fills a backup with raw SQL, opens it
 * through a handle, then checks queries, command lists, the format version and the system log.
 * Query results arrive as one table that the caller reads by row number and column name and frees
 * by hand, while handles and command lists free themselves. Failures show as -1, a null pointer or
 * an error code, often with a log line that the test also checks.
 */
#include <qorvconf-backup/database.h>
#include <qorvconf-backup/log.h>

#include "support/backup.h"

namespace {

using Database = OnFactoryAppliance;
using CommandList = std::unique_ptr<sql_cmd_list, decltype(&SQLCmdListFree)>;

TEST_F(Database, CellsAreFoundByRowAndColumnName) {
    const Backup backup = Backup::withoutRows();
    backup.sql("insert into confbkp_config_tb values('NFS_a', NULL), ('NFS_b', 'two'), ('it''s', '3')");
    const Handle h = backup.open();

    tag_SQLResult table{};
    ASSERT_EQ(ConfBkpDBQuery(h.get(), "select * from confbkp_config_tb", &table), 0);
    // Data rows count from 1, so row 3 is the third row inserted.
    const auto cell = [&](int row, const char* name) {
        return ConfBkpDBGetValue(table.result, table.row, table.column, row, name);
    };
    EXPECT_STREQ(cell(3, "value"), "3");
    // A stored NULL, the heading row 0, a row out of range and a name in the wrong case all give a
    // null pointer, so a caller can't tell them apart.
    for (const auto& [row, name] : {std::pair{1, "value"}, {0, "key"}, {-1, "key"}, {4, "key"}, {1, "KEY"}}) {
        EXPECT_EQ(cell(row, name), nullptr) << row << name;
    }
    ConfBkpDBResultFree(table.result);

    EXPECT_TRUE(ConfBkpDBHasTable(h.get(), "confbkp_user_tb"));
    // Pasted unescaped into a query, this name would close the quoted text and match the real
    // table. It must be taken as a plain, unknown name.
    EXPECT_FALSE(ConfBkpDBHasTable(h.get(), "x' or name='confbkp_user_tb"));
    // Counts the keys that begin with the prefix. A missing table gives -1, which keeps it apart
    // from a count of zero.
    EXPECT_EQ(QORVConfbkpServIsBkpCheck(h.get(), "confbkp_config_tb", "NFS_"), 2);
    EXPECT_EQ(QORVConfbkpServIsBkpCheck(h.get(), "confbkp_config_tb", "it'"), 1);
    EXPECT_EQ(QORVConfbkpServIsBkpCheck(h.get(), "no_such_table", "NFS_"), -1);
}

TEST_F(Database, AValueWithANulByteReadsAsNullAndNeverCutShort) {
    const Backup backup = Backup::withoutRows();
    // Both values hold a 00 byte, one as text and one as a blob. Read as C strings they would end
    // there and look complete.
    backup.sql(
        "insert into confbkp_config_tb values('NFS_a', CAST(X'6100620063' AS TEXT)), ('NFS_b', X'7477006f'), "
        "('NFS_c', 'three')");
    const Handle h = backup.open();

    tag_SQLResult table{};
    // The rows of both statements land in one table, 3 + 1 = 4, under the column names of the
    // first. That is why row 4 is found by "value" although the second select names no such
    // column.
    ASSERT_EQ(ConfBkpDBQuery(h.get(), "select key, value from confbkp_config_tb order by key; select 'NFS_d', 'four'",
                             &table),
              0);
    ASSERT_EQ(table.row, 4);
    const auto cell = [&](int row, const char* name) {
        return ConfBkpDBGetValue(table.result, table.row, table.column, row, name);
    };
    EXPECT_STREQ(cell(1, "key"), "NFS_a");
    EXPECT_EQ(cell(1, "value"), nullptr);
    EXPECT_EQ(cell(2, "value"), nullptr);
    EXPECT_STREQ(cell(3, "value"), "three");
    EXPECT_STREQ(cell(4, "value"), "four");
    ConfBkpDBResultFree(table.result);
    EXPECT_THAT(systemLog(), HasSubstr("The value of [value] in the backup holds a NUL byte"));
}

TEST_F(Database, AListStopsAtItsFirstFailureAndTheCloseCommitsTheRest) {
    const Backup backup = Backup::withoutRows();
    const CommandList list(SQLCmdListAlloc(), SQLCmdListFree);
    // %q doubles the quotes inside a literal, while %Q also adds the outer ones, so "it's" becomes
    // 'it''s'.
    SQLCmdListPush(list.get(), "insert into confbkp_config_tb values('%q', %Q)", "first", "it's");
    SQLCmdListPush(list.get(), "insert into missing values(1)");
    SQLCmdListPush(list.get(), "insert into confbkp_config_tb values('third', '')");
    // The temporary handle closes at the end of this statement. That close commits the first
    // insert, so the next line can read it; the third command never ran.
    EXPECT_EQ(SQLCmdListExec(backup.open().get(), list.get()), -1);
    EXPECT_THAT(backup.settings(""), ElementsAre("first=it's"));
}

TEST_F(Database, AFailedStatementIsLoggedWithoutItsValues) {
    const Handle h = Backup::withoutRows().open();
    // Keys and numbers stay readable, while the quoted value after them is hidden. The doubled
    // quote and the "values(" inside the first secret must not end the hiding early.
    const std::pair<const char*, const char*> cases[] = {
        {"insert into 'gone' values('SNMP_key','it''s secret, values(')",
         "insert into 'gone' values('SNMP_key',(hidden))"},
        {"INSERT INTO gone(a, b) VALUES (7, 'secret')", "INSERT INTO gone(a, b) VALUES (7, (hidden))"},
        {"update gone set password='secret'", "update gone set password=(hidden)"},
    };
    for (const auto& [statement, shown] : cases) {
        const CommandList list(SQLCmdListAlloc(), SQLCmdListFree);
        // The statement goes in as an argument, not as the format, so a percent sign in it would
        // not be expanded.
        SQLCmdListPush(list.get(), "%s", statement);
        EXPECT_EQ(SQLCmdListExec(h.get(), list.get()), -1);
        EXPECT_THAT(systemLog(), HasSubstr(std::string("Cann't exec cmd: ") + shown + " no such table: gone"));
    }
    // This searches the whole log, so a value that leaked through any of the three statements
    // fails here.
    EXPECT_THAT(systemLog(), Not(HasSubstr("secret")));
}

TEST_F(Database, AHandleWithoutOneRefusesQueries) {
    // A missing database file still gives a handle, but one that refuses queries. A file that
    // exists and is no database gives no handle at all, as the text file below shows.
    const Handle h(QORVConfbkpOpen("/tmp", "/tmp/missing.db"), QORVConfbkpClose);
    ASSERT_TRUE(h);
    EXPECT_FALSE(ConfBkpHasDb(h.get()));
    tag_SQLResult table{};
    EXPECT_EQ(ConfBkpDBQuery(h.get(), "select 1", &table), -1);
    EXPECT_EQ(BRIKCErrGet(), kErrBadArgument);
    EXPECT_THAT(systemLog(), HasSubstr("Invaild Argument"));

    writeFile("/tmp/text.db", "this is not a database, though it is long enough to be taken for one");
    EXPECT_EQ(QORVConfbkpOpen("/tmp", "/tmp/text.db"), nullptr);
    EXPECT_EQ(QORVConfbkpOpen(nullptr, nullptr), nullptr);
}

TEST_F(Database, AForgedViewIsNotRun) {
    const Backup backup = Backup::withoutRows();
    // The view takes the table's name and yields rows without end, so a listing that ran it would
    // not return. Getting kListError back shows that it was turned down.
    backup.sql(R"(drop table confbkp_config_tb; create view confbkp_config_tb as
        with recursive endless(n) as (select 1 union all select n from endless) select 'x' key, n value from endless)");
    EXPECT_EQ(backup.listRoutine("afp").result, kListError);
}

TEST_F(Database, TheFormatVersionComesFromTheInfoFile) {
    const Backup backup = Backup::withoutRows();
    const std::string info = backup.folder() + "/config_info";
    // A number followed by a letter and an empty file both give -1, whereas a file that does not
    // exist gives 0. The backup is opened anew for each content.
    for (const auto& [content, version] :
         {std::pair{"conf_version=\"4\"\n", 4}, {"conf_version=\"5a\"\n", -1}, {"", -1}}) {
        writeFile(info, content);
        EXPECT_EQ(ConBkpKfgVersionGet(backup.open().get()), version) << content;
    }
    unlink(info.c_str());
    EXPECT_EQ(ConBkpKfgVersionGet(backup.open().get()), 0);
}

TEST_F(Database, OnlyTheLowLogLevelsReachSyslog) {
    confbkp_message(1, "seen %d", 1);
    confbkp_message(2, "dropped");
    // The pattern must match the entire log, so a second line from the level 2 message would fail
    // it. In syslog, 11 is 1 * 8 + 3: facility user, severity error.
    EXPECT_THAT(systemLog(), testing::MatchesRegex("<11>[^\n]*seen 1\n"));
}

}  // namespace

// 64 MiB: the longest text that one cell of a backup may hold, at either end.
constexpr long long kLargestCell = 64LL << 20;

TEST_F(Database, ACellOverTheCeilingFailsBothTheExportThatWritesItAndTheRestoreThatReadsIt) {
    const Backup backup = Backup::withoutRows();
    // SQLite's printf repeats the character as often as the precision says, so the huge values are
    // made inside the database. One is exactly at the ceiling and the other is one byte over it.
    backup.sql("insert into confbkp_config_tb values('NFS_most', printf('%." + std::to_string(kLargestCell) +
               "c', 'x')), ('NFS_over', printf('%." + std::to_string(kLargestCell + 1) + "c', 'x'))");
    const Handle h = backup.open();

    tag_SQLResult table{};
    // The longest permitted value can still be read. The result column has no alias, so it is
    // looked up by the text of its expression.
    EXPECT_EQ(ConfBkpDBQuery(h.get(), "select length(value) from confbkp_config_tb where key = 'NFS_most'", &table), 0);
    EXPECT_STREQ(ConfBkpDBGetValue(table.result, table.row, table.column, 1, "length(value)"),
                 std::to_string(kLargestCell).c_str());
    ConfBkpDBResultFree(table.result);
    // One value over the ceiling fails the whole query, even though the other row is within it.
    EXPECT_EQ(ConfBkpDBQuery(h.get(), "select value from confbkp_config_tb", &table), -1);
    EXPECT_THAT(systemLog(), HasSubstr("A value in the backup is longer than 67108864 bytes: select value from"));

    const CommandList list(SQLCmdListAlloc(), SQLCmdListFree);
    const std::string over(kLargestCell + 1, 'x');
    // The same ceiling holds for writing: the value is one byte too long, and executing the list
    // fails with SQLite's own message.
    SQLCmdListPush(list.get(), "insert into confbkp_config_tb values('NFS_new', '%q')", over.c_str());
    EXPECT_EQ(SQLCmdListExec(h.get(), list.get()), -1);
    EXPECT_THAT(systemLog(), HasSubstr("string or blob too big"));
}
