/*
 * Builds the SQLite database of the folder sync tasks: the factory step creates empty tables and
 * the sample step adds rows to them.
 */
#include <sqlite3.h>

#include <qorv/folder_sync.h>
#include <standin/files.h>

#include "seed.h"

namespace image {
namespace {

void runOnDatabase(const std::string& statements) {
    sqlite3* db = nullptr;
    must(sqlite3_open(kFolderSyncDatabase, &db) == SQLITE_OK);
    const std::string script = "PRAGMA synchronous = OFF; BEGIN;" + statements + "COMMIT;";
    must(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK);
    must(sqlite3_close(db) == SQLITE_OK);
}

void factory() {
    // Creating the file first fixes its mode; SQLite takes a file of zero length as a new
    // database.
    must(standin::writeFile(kFolderSyncDatabase, "", 0600));
    runOnDatabase(R"(
        CREATE TABLE share_table(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
        CREATE TABLE task_table(
            id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, user TEXT, pswd TEXT, server_ip TEXT, server_name TEXT,
            flag INTEGER, schedule_mode INTEGER, schedule_begin TEXT, week_schd TEXT, period_seconds INTEGER,
            repeat_times_in_day INTEGER, ssh_port INTEGER, max_bandwidth INTEGER, rsync_timeout INTEGER);
        CREATE TABLE task_share_list(task_id INTEGER NOT NULL, share_id INTEGER NOT NULL);)");
}

void sample() {
    // The first task's flag, 4294967297, is 2^32 + 1 and needs a 64-bit integer to be read back
    // whole. The doubled apostrophe is SQL's way to write one. The last insert links task 1 to
    // both shares and leaves task 2 without any.
    runOnDatabase(R"(
        INSERT INTO share_table VALUES(1, 'projects'), (2, 'documents');
        INSERT INTO task_table VALUES
            (1, 'nightly', 'sync', 'Sesame''s sync', '198.51.100.7', 'branch-office', 4294967297, 2, '01:30', '0111110',
             3600, 4, 2200, 1024, 900),
            (2, 'paused', 'mirror', 'Sesame mirror', '198.51.100.8', 'attic', 0, 0, '', '1111111', 0, 0, 22, 0, 600);
        INSERT INTO task_share_list VALUES(1, 1), (1, 2);)");
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
