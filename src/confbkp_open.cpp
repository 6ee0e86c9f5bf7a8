/*
 * Opens a backup folder as a handle and, where the database file exists, connects to it with views
 * and triggers off and a transaction already begun. A missing database still gives a handle, with
 * db left null, so callers must test db before querying. A database that exists but cannot be
 * prepared fails the whole open.
 */
#include <sqlite3.h>

#include <qorv/file.h>

#include "confbkp_handle.h"

using namespace confbkp;

namespace {

// No backup of ours has views or triggers; in a forged one they would run statements of the forger's choosing.
void distrustSchema(sqlite3* db) {
    for (const int feature :
         {SQLITE_DBCONFIG_ENABLE_VIEW, SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_TRUSTED_SCHEMA}) {
        sqlite3_db_config(db, feature, 0, nullptr);
    }
}

Database openInTransaction(const char* dbPath) {
    Database db = openDatabase(dbPath);
    if (!db) {
        LOG_ERROR("Open DB failed : %s", dbPath);
        return nullptr;
    }
    distrustSchema(db.get());
    // This has to precede BEGIN, because SQLite does not allow the synchronous setting to change
    // inside a transaction.
    if (runScript(db.get(), "PRAGMA synchronous=OFF;") != SQLITE_OK) {
        LOG_ERROR("Failed to exec PRAGMA synchronous=OFF!");
        return nullptr;
    }
    if (runScript(db.get(), "BEGIN TRANSACTION;") != SQLITE_OK) {
        LOG_ERROR("Failed to exec BEGIN TRANSACTION!");
        return nullptr;
    }
    return db;
}

}  // namespace

_tag_qorv_confbkp* QORVConfbkpOpen(const char* dirPath, const char* dbPath) try {
    if (!dirPath) {
        LOG_ERROR("Parameter error");
        return nullptr;
    }
    Handle h(new _tag_qorv_confbkp{.szDirPath = dirPath});
    if (dbPath && BRIKCFileExist(dbPath)) {
        h->db = openInTransaction(dbPath);
        if (!h->db) {
            return nullptr;
        }
    }
    return h.release();
} catch (...) {
    return failOnException(nullptr);
}
