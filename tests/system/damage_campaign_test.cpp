// Good backups are damaged at random, then listed, checked and restored. Any verdict is fine; a crash, a hang or a
// touch of the bait, which the damage points at and which lies outside the backup, is not.

#include <sys/inotify.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/shares.h"
#include "system/whole.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 12;
constexpr size_t kMostDamages = 16;

// Defined before the two lists that build strings from it, since the globals of one source file
// are initialised from top to bottom.
const std::string kBait = "/outside/bait";

// SQL expressions, not plain values: damageTable puts one into an update as it stands, so a text
// brings its own quotes. 2147483648 is one more than a signed 32-bit integer holds, printf makes a
// text of 70000 letters, and the last four lead to the bait.
const Texts kBadCells{
    "NULL",
    "''",
    "-1",
    "2147483648",
    "9223372036854775807",
    "-9223372036854775808",
    "1e308",
    "x'ff00fe'",
    "printf('%.70000c', 'A')",
    "'%s%s%n'",
    "'a' || char(10) || 'b=\"c\"'",
    "'[]'",
    "'{}'",
    "'[[1]]'",
    "'{\"a\":'",
    "'..'",
    "'" + kBait + "'",
    "'" + kBait + "/file'",
    "'../../../../../.." + kBait + "/file'",
    "'/volume1/.." + kBait + "'",
};

// Each is valid JSON without a single quote, because damageJson sets it between the quotes of
// json('?'), where a quote would end the text and bad JSON would fail the statement.
const Texts kBadJson{"null", "-1", "1e300",  "true",      "\"\"",
                     "[]",   "{}", "[null]", "{\"\":[]}", "\"" + kBait + "/file\""};

// A good backup of format 1 or 2, with a record of each kind.
std::string oldBackup(bool hasDatabase) {
    const std::string quota = textValue("bob") + textValue("/dev/sda3") + numberValue(3) + numberValue(500);
    const std::string records = record(kRecordUsers, 7, usersBody(7, {{"admin"}, {"alice", 3}, {"bob", 1, 20000}})) +
                                record(kRecordGroups, 1, groupsBody({{"crew", 65536, {"alice", "bob"}}})) +
                                sharesRecord({oldShare("photo", "alice,@crew", "bob"), oldShare("projects")}) +
                                record(kRecordUserQuotas, 4, numberValue(1) + numberValue(0) + quota);
    if (!hasDatabase) {
        return folderWithStream(streamOf(records));
    }
    std::string folder =
        folderWithAccountIds(records, "('admin', 1024), ('alice', 1026), ('bob', 1027)", "('crew', 65536)");
    runSql(folder + "/_Qorv_UserBkp.db",
           "create table user_app_privilege_tb(username TEXT, appname TEXT);"
           "insert into user_app_privilege_tb values('alice', 'QORV.Rsync')");
    return folder;
}

// Knows whether anybody has opened, changed or made anything in the bait.
class Bait {
public:
    Bait() {
        writeFile(kBait + "/file", "conf_version=\"5\"\nSesame\n");
        // Added after the file is written, or that write would itself count as a touch. A watch on
        // a folder also reports what happens to the files directly in it.
        EXPECT_GE(inotify_add_watch(_watch, kBait.c_str(), IN_ALL_EVENTS), 0);
    }
    ~Bait() { close(_watch); }

    // Reading takes the events out of the queue, so a touch is told to the round that caused it.
    // The descriptor does not block: with no event, read gives -1 and the answer is false.
    bool wasTouched() const {
        char events[65536];
        return read(_watch, events, sizeof events) > 0;
    }

private:
    int _watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
};

// Each kind of damage says what it did, for the report of a failure.
struct DamageCampaign : Campaign {
    std::string run(const std::string& database, const std::string& statement) {
        runSql(database, statement);
        return statement;
    }

    // Most settings share one table, so that one is hit half of the time.
    std::string someTable(const std::string& database) {
        const Texts tables = runSql(database, "select name from sqlite_master where type = 'table'");
        const bool prefersSettings = below(2) == 0 && std::ranges::count(tables, "confbkp_config_tb") > 0;
        return tables.empty() ? "" : prefersSettings ? "confbkp_config_tb" : oneOf(tables);
    }

    std::string damageTable(const std::string& database) {
        const std::string table = someTable(database);
        if (table.empty()) {
            return "";
        }
        const std::string column = oneOf(runSql(database, "select name from pragma_table_info('" + table + "')"));
        const Texts rows = runSql(database, "select rowid from " + table);
        // Of the 40 values, 0 drops the table, 1 and 2 rename a column and the other 37 change one
        // cell. A table without rows has no cell to change, so its column is renamed instead.
        if (const size_t kind = below(40); kind == 0) {
            return run(database, "drop table " + table);
        } else if (kind <= 2 || rows.empty()) {
            return run(database, "alter table " + table + " rename column " + column + " to lost" +
                                     std::to_string(below(1 << 30)));
        }
        return run(database, "update or replace " + table + " set " + column + " = " + oneOf(kBadCells) +
                                 " where rowid = " + oneOf(rows));
    }

    std::string damageJson(const std::string& database) {
        if (runSql(database, "select 1 from pragma_table_info('confbkp_config_tb') where name = 'value'").empty()) {
            return "";
        }
        // Builds one ready update for each member, at any depth, of each setting that holds a JSON
        // object: {"a":1} in row 5 gives one for the path $.a and rowid 5. Other values are read
        // as 0, whose only node is the root, which the last condition drops.
        const Texts members = runSql(
            database,
            "select 'update confbkp_config_tb set value = json_set(value, ' || quote(fullkey) || ', json(''?'')) where rowid = ' || c.rowid "
            "from confbkp_config_tb c, json_tree(iif(json_valid(c.value) and c.value like '{%', c.value, '0')) where fullkey != '$'");
        if (members.empty()) {
            return "";
        }
        std::string statement = oneOf(members);
        // The last question mark is the placeholder; an earlier one can belong to a member's name
        // in the path.
        return run(database, statement.replace(statement.rfind('?'), 1, oneOf(kBadJson)));
    }

    std::string damageFile(const std::string& folder) {
        Texts files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_symlink() && (entry.is_directory() || entry.is_regular_file())) {
                files.push_back(entry.path());
            }
        }
        std::ranges::sort(files);
        const std::string file = oneOf(files);
        const bool wasFolder = fs::is_directory(file);
        const std::string content = wasFolder ? "" : contentOf(file);
        fs::remove_all(file);
        switch (below(5)) {
            case 0:
                // Opening a pipe for reading waits for a writer, and none comes, so a reader that
                // does not check the file type hangs.
                mkfifo(file.c_str(), 0600);
                return file + " is a pipe";
            case 1:
                writeFile(file, damagedBytes(content));
                return file + " is garbled";
            case 2:
                return file + " is gone";
            default:
                fs::create_symlink(wasFolder ? kBait : kBait + "/file", file);
                return file + " is a link";
        }
    }

    std::string damagedBytes(std::string bytes) {
        // Empty bytes must end here, as there is no position to flip. For others, one time in
        // four, the cut keeps from none to all of the bytes.
        if (bytes.empty() || below(4) == 0) {
            return bytes.substr(0, below(bytes.size() + 1));
        }
        for (size_t flips = 1 + below(3); flips > 0; --flips) {
            char& byte = bytes[below(bytes.size())];
            // Flips one bit: A, which is 65, becomes C, which is 67, when below(8) gives 1.
            byte = static_cast<char>(byte ^ (1 << below(8)));
        }
        return bytes;
    }

    void expectToSurvive(const std::string& upload) {
        becomeFactoryAppliance();
        restoreEverything(RestoreTask(upload));
        EXPECT_FALSE(bait.wasTouched());
        // Each stop of the services needs its start, also when the restore fails midway; a restore
        // refused before any stop gives 0 on both sides.
        EXPECT_EQ(callsOf({"QORVSystemdIsolateToDefaultTarget"}).size(), callsOf({"QORVSystemdIsolateTarget"}).size());
        expectNoTraces();
    }

    Bait bait;
};

TEST_P(DamageCampaign, OfTheCurrentFormat) {
    becomeSampleAppliance();
    const Backup good = Backup::ofThisAppliance();
    for (int round = 0; round < kRounds; ++round) {
        const std::string parent = newFolder();
        const std::string folder = parent + "/ConfigBkp";
        const std::string database = folder + "/_Qorv_ConfBkp.db";
        fs::copy(good.folder(), folder, fs::copy_options::recursive);

        std::string damage;
        for (size_t count = 1 + below(kMostDamages); count > 0; --count) {
            damage += (below(3) == 0 ? damageJson(database) : damageTable(database)) + '\n';
        }
        if (below(2) == 0) {
            // Comes last, because it may remove the database that the statements above work on.
            damage += damageFile(folder);
        }
        SCOPED_TRACE(damage);
        expectToSurvive(pack(parent, "ConfigBkp"));
    }
}

TEST_P(DamageCampaign, OfTheOldFormats) {
    becomeFactoryAppliance();
    // An undamaged backup has to restore first; otherwise the rounds could pass with backups
    // refused for a fault of oldBackup itself. Odd slices try it with a database, even ones
    // without.
    ASSERT_EQ(restoreEverything(RestoreTask(oldBackup(GetParam() % 2 == 1))).result, ConfigRestore::kOk) << systemLog();

    for (int round = 0; round < kRounds; ++round) {
        const bool hasDatabase = round % 2 == 1;
        const std::string folder = oldBackup(hasDatabase);
        const std::string stream = folder + "/configbackup.kfg";
        std::string damage = "round " + std::to_string(round) + '\n';
        if (hasDatabase && below(2) == 0) {
            damage += damageTable(folder + "/_Qorv_UserBkp.db");
        } else {
            writeFile(stream, damagedBytes(contentOf(stream)));
        }
        SCOPED_TRACE(damage);
        expectToSurvive(folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Slices, DamageCampaign, testing::Range(0, Campaign::kSlices));

}  // namespace
