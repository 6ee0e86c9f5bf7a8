/*
 * Makes backups as folders on disk, lets tests query and edit their tables, and drives restores to
 * an outcome that can be compared. A backup is a folder named ConfigBkp, filled by unpacking a
 * whole export or from a written config_info and a schema; its archive and its database path are
 * both derived from that one folder. Setup that fails throws, while the results of routines and
 * restores are returned for the test to judge. A restore's outcome is read from its task, so the
 * task has to exist until the properties have been collected.
 */
#include "support/backup.h"

#include <sqlite3.h>

#include <filesystem>

#include <qorvconf-backup/backup.h>
#include <qorvconf-backup/routine.h>

using namespace QORV::Backup;

namespace {

// Throwing also ends helpers that return a value, and the system log is read only when the
// condition fails.
void require(bool holds, const std::string& otherwise) {
    if (!holds) {
        throw std::runtime_error(otherwise + '\n' + systemLog());
    }
}

// The %Q format adds the enclosing quotes and doubles those inside, so it's becomes 'it''s' and
// can be pasted into a statement. The buffer comes from SQLite's allocator and must go back
// through sqlite3_free.
std::string sqlText(const std::string& text) {
    const std::unique_ptr<char, decltype(&sqlite3_free)> literal(sqlite3_mprintf("%Q", text.c_str()), sqlite3_free);
    return literal.get();
}

// SQLite calls this once for each result row and passes NULL as a null pointer, so the cells 1,
// NULL, x become "1|NULL|x". Any return value but 0 would abort the statements.
int collectRow(void* rows, int columns, char** cells, char** /*names*/) {
    std::string& row = static_cast<Texts*>(rows)->emplace_back();
    for (int i = 0; i < columns; ++i) {
        row.append(i > 0 ? "|" : "").append(cells[i] ? cells[i] : "NULL");
    }
    return 0;
}

// Writes a node before its children: A=1 with a child B=2 gives "A=1", then "  B=2". A node
// without "value" shows its "value_multi", and one without "children" yields a null value, whose
// empty iteration ends the recursion.
void collectLines(const Json::Value& nodes, const std::string& indent, Texts& lines) {
    for (const Json::Value& node : nodes) {
        lines.push_back(indent + node["text"].asString() + '=' + node.get("value", node["value_multi"]).asString());
        collectLines(node["children"], indent + "  ", lines);
    }
}

}  // namespace

Texts runSql(const std::string& databasePath, const std::string& statements) {
    sqlite3* db = nullptr;
    sqlite3_open(databasePath.c_str(), &db);
    Texts rows;
    // Rows of several selects land in the same list, in the order of execution; the first failing
    // statement ends the run.
    const int result = sqlite3_exec(db, statements.c_str(), collectRow, &rows, nullptr);
    // The message belongs to the connection, so it is copied before the close.
    const std::string reason = sqlite3_errmsg(db);
    sqlite3_close(db);
    require(result == SQLITE_OK, statements + ": " + reason);
    return rows;
}

// The members reach the shell unquoted, so "kfg config" packs two entries. The archive gets a new
// folder on each call and never overwrites an earlier one.
std::string pack(const std::string& folder, const std::string& members) {
    std::string archive = newFolder() + "/backup.kfg";
    require(shell("tar -C " + folder + " -cf " + archive + ' ' + members).status == 0, "tar failed");
    return archive;
}

// gzip members follow one another in a stream, so the zeros are one compressed mebibyte, repeated: no test waits for
// 2 GiB to be read or compressed.
void writeTwoGibibytesOfZeros(const std::string& archive, const std::string& member) {
    // The first 512 bytes of tar's output are the member's header, which states the size of the
    // sparse file. z0 holds 1 MiB and each further file doubles it, so z11 expands to 2^11 MiB,
    // the 2 GiB promised by the header. The last 1024 zeros are tar's end mark. The archive path
    // must be absolute, since the script changes its folder first.
    const std::string script = "cd " + newFolder() + " && mkdir -p \"$(dirname " + member + ")\" && truncate -s 2G " +
                               member + " && { tar -cf - " + member + " 2>/dev/null | head -c 512 | gzip -c >" +
                               archive + "; } && head -c 1048576 /dev/zero | gzip -c >z0 && " +
                               "for i in 1 2 3 4 5 6 7 8 9 10 11; do cat z$((i - 1)) z$((i - 1)) >z$i; done && " +
                               "cat z11 >>" + archive + " && head -c 1024 /dev/zero | gzip -c >>" + archive;
    require(shell(script).status == 0, "the archive of zeros could not be made");
}

Backup Backup::ofThisAppliance() {
    const std::string parent = newFolder();
    require(ConfigBackup::exportKfg(parent + "/export.kfg"), "the export failed");
    require(shell("tar -C " + parent + " -xf " + parent + "/export.kfg").status == 0, "tar failed");
    Backup backup;
    backup._folder = parent + "/ConfigBkp";
    return backup;
}

Backup Backup::withoutRows() {
    Backup backup;
    backup._folder = newFolder() + "/ConfigBkp";
    // This comes before the schema because SQLite creates a missing database file but not a
    // missing folder.
    writeFile(backup._folder + "/config_info",
              "os_name=\"HVN\"\nconf_version=\"5\"\nhvn_majorversion=\"7\"\nhvn_minorversion=\"2\"\n"
              "hvn_buildnumber=\"64000\"\nunique=\"qorv_standin_q420\"\n");
    backup.sql(contentOf("/opt/qorv/tests/schema.sql"));
    return backup;
}

Backup Backup::ofRoutine(const char* routine) {
    Backup backup = withoutRows();
    require(backup.exportRoutine(routine) == 0, "the export failed");
    return backup;
}

// Packing from the parent keeps "ConfigBkp" as the top entry, the same layout that ofThisAppliance
// unpacks. Each call packs the folder as it is then, with the edits made so far.
std::string Backup::archive() const {
    return pack(std::filesystem::path(_folder).parent_path(), "ConfigBkp");
}

Handle Backup::open(bool overwrite) const {
    Handle h(ConfBkpAllocV3(_folder.c_str(), nullptr, overwrite), QORVConfbkpClose);
    require(h != nullptr, "the backup does not open");
    return h;
}

Texts Backup::sql(const std::string& statements) const {
    return runSql(_folder + "/_Qorv_ConfBkp.db", statements);
}

// A match at position 1 takes % and _ in the prefix literally, which LIKE would not. Without
// ifnull, one NULL value would turn the whole joined text into NULL.
Texts Backup::settings(const std::string& prefix) const {
    return sql("select key || '=' || ifnull(value, 'NULL') from confbkp_config_tb where instr(key, " + sqlText(prefix) +
               ") = 1");
}

void Backup::set(const std::string& key, const std::string& value) const {
    sql("delete from confbkp_config_tb where key = " + sqlText(key) + "; insert into confbkp_config_tb values(" +
        sqlText(key) + ',' + sqlText(value) + ')');
}

// The temporary handle lives until the end of the full expression, so it is closed after the
// routine has returned and before the caller looks at the tables.
int Backup::exportRoutine(const char* routine) const {
    return ConfbkpOPGet(routine)->exportFn(open().get());
}

int Backup::importRoutine(const char* routine, bool overwrite) const {
    return ConfbkpOPGet(routine)->importFn(open(overwrite).get());
}

Listing Backup::listRoutine(const char* routine) const {
    Json::Value children;
    // The node writes into children through the pointer, so the lines can be collected only after
    // the list function has run.
    ServiceNode node(&children);
    Listing listing{ConfbkpOPGet(routine)->listFn(open().get(), node)};
    collectLines(children, "", listing.lines);
    return listing;
}

Json::Value RestoreTask::properties() const {
    const std::unique_ptr<HVN::Task> task(ConfigRestore::taskGet(id.c_str()));
    return task ? task->getProperties() : Json::Value();
}

RestoreOutcome restore(const RestoreTask& task, const RestoreChoice& choice) {
    // The result starts as the creation's code and is replaced only if the task could be started.
    RestoreOutcome outcome{task.creation};
    if (task.creation == ConfigRestore::kOk) {
        outcome.result =
            ConfigRestore::taskStart(task.id.c_str(), choice.user.c_str(), List(choice.services), List(choice.shares),
                                     choice.neverRenameShare, choice.overwrite, choice.fast);
    }
    outcome.properties = task.properties();
    // Without a task the properties are a null value, and get then falls back to 0 and to an empty
    // list.
    outcome.errCode = outcome.properties.get("err_code", 0).asInt();
    outcome.failedServices = servicesIn(outcome.properties.get("failed_services", {}));
    return outcome;
}

RestoreOutcome restore(const std::string& file, const RestoreChoice& choice) {
    // The temporary task is destroyed at the end of the full expression, after its outcome has
    // been collected.
    return restore(RestoreTask(file), choice);
}

std::string configurationHere() {
    const std::string file = newFolder() + "/here.kfg";
    require(ConfigBackup::exportKfg(file), "the export failed");
    return contentOf(file);
}

Texts servicesIn(const Json::Value& nodes) {
    Texts services;
    for (const Json::Value& node : nodes) {
        // A category adds the ids found below it but not its own, so a category without children
        // adds nothing.
        const Texts found = node["type"] == "category" ? servicesIn(node["children"]) : Texts{node["id"].asString()};
        services.insert(services.end(), found.begin(), found.end());
    }
    return services;
}
