/*
 * Tests the s2s routine, which carries folder sync tasks, shares and their links from an SQLite
 * database, together with an information file, into a backup and merges them back. The fixture
 * takes a backup of the sample appliance and then turns the machine into a factory one, so its
 * tests start with a filled backup and can replace rows or the copied file before importing.
 * Results are mostly read straight from the live tables. The last tests kill a writer or a restore
 * halfway and check what the following export or restore makes of the remains.
 */
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include <qorv/folder_sync.h>

#include "support/backup.h"
#include "support/dying_restore.h"

namespace fs = std::filesystem;

namespace {

// The sample's backup, on a factory appliance.
struct FolderSync : testing::Test {
    // Runs while the fixture is constructed, before the test body. The export has to come between
    // the two appliances, since the second replaces the data of the first.
    static Backup sampleBackup() {
        becomeSampleAppliance();
        Backup backup = Backup::ofRoutine("s2s");
        becomeFactoryAppliance();
        return backup;
    }

    static Texts live(const std::string& statements) { return runSql(kFolderSyncDatabase, statements); }
    static Texts tasks() { return live("select id, name, user from task_table"); }
    static Texts shares() { return live("select * from share_table"); }
    static Texts links() { return live("select * from task_share_list"); }

    const Backup backup = sampleBackup();
    // Members are initialised in the order of declaration, so backup has to stay above this one.
    const std::string infoCopy = backup.folder() + "/qorvS2S.info";
};

TEST_F(FolderSync, GoesOutAndComesBack) {
    // The flag 4294967297 is 2 to the power of 32 plus 1: kept in 32 bits it would come back as 1.
    // Shares travel as names inside shared_list, so the links do not depend on ids.
    EXPECT_THAT(
        backup.settings("S2S_"),
        ElementsAre("S2S_share_table=[\"documents\",\"projects\"]\n",
                    R"(S2S_task_table=[{"flag":4294967297,"id":1,"max_bandwidth":1024,"name":"nightly",)"
                    R"("period_seconds":3600,"pswd":"Sesame's sync","repeat_times_in_day":4,"rsync_timeout":900,)"
                    R"("schedule_begin":"01:30","schedule_mode":2,"server_ip":"198.51.100.7",)"
                    R"("server_name":"branch-office","shared_list":["projects","documents"],"ssh_port":2200,)"
                    R"("user":"sync","week_schd":"0111110"},{"flag":0,"id":2,"max_bandwidth":0,"name":"paused",)"
                    R"("period_seconds":0,"pswd":"Sesame mirror","repeat_times_in_day":0,"rsync_timeout":600,)"
                    R"("schedule_begin":"","schedule_mode":0,"server_ip":"198.51.100.8","server_name":"attic",)"
                    R"("shared_list":[],"ssh_port":22,"user":"mirror","week_schd":"1111111"}])"
                    "\n"));
    ASSERT_EQ(QORVUISetS2S(1, "c41d9e", "branch-office"), 0);
    ASSERT_EQ(backup.importRoutine("s2s"), 0);
    const Backup restored = Backup::ofRoutine("s2s");
    EXPECT_EQ(restored.settings("S2S_"), backup.settings("S2S_"));
    EXPECT_EQ(contentOf(restored.folder() + "/qorvS2S.info"), contentOf(infoCopy));
}

TEST_F(FolderSync, TasksMergeUnderNewIdsAndASecondRestoreAddsNothing) {
    live(R"(insert into task_table(id, name, user) values(1, 'local', 'me'), (7, 'paused', 'me');
        insert into share_table values(5, 'projects'); insert into task_share_list values(1, 5))");
    // Tasks and shares are matched by name. paused exists, so the local row stays with its user
    // me; nightly is new and gets 8, the id after the highest, 7. projects is found as share 5 and
    // documents becomes 6, which gives the links 8|5 and 8|6. In the second round the names are
    // there already, so nothing is added.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(backup.importRoutine("s2s"), 0);
        EXPECT_THAT(tasks(), ElementsAre("1|local|me", "7|paused|me", "8|nightly|sync"));
        EXPECT_THAT(shares(), ElementsAre("5|projects", "6|documents"));
        EXPECT_THAT(links(), ElementsAre("1|5", "8|5", "8|6"));
    }
}

TEST_F(FolderSync, LinksGoOnlyFromNewTasksToSharesThatExist) {
    live("insert into task_table(name) values('old')");
    // old exists on the appliance, so its list is ignored. new becomes task 2; gone is logged
    // because no such share exists, and the doubled documents gives one link, to share 1. Fields
    // that a row leaves out become an empty text or 0.
    backup.set("S2S_task_table", R"([{"name": "old", "shared_list": ["projects"]},
        {"name": "new", "shared_list": ["gone", "documents", "documents"]}])");
    ASSERT_EQ(backup.importRoutine("s2s"), 0);
    EXPECT_THAT(links(), ElementsAre("2|1"));
    EXPECT_THAT(systemLog(), HasSubstr("[gone]"));
    EXPECT_THAT(live("select week_schd, rsync_timeout from task_table where id = 2"), ElementsAre("|0"));
}

TEST_F(FolderSync, SharesAreRestoredWithoutTasks) {
    backup.sql("delete from confbkp_config_tb where key = 'S2S_task_table'");
    ASSERT_EQ(backup.importRoutine("s2s"), 0);
    EXPECT_THAT(tasks(), IsEmpty());
    EXPECT_THAT(shares(), ElementsAre("1|documents", "2|projects"));
}

TEST_F(FolderSync, TheLiveInformationWinsExceptForSharesNotInUse) {
    writeFile(kFolderSyncInfo,
              "[TASK_a]\nstatus=mine\n[SHARE_idle]\nCompleteID=\nRunningID=\n[SHARE_busy]\nCompleteID=\nRunningID=3\n");
    // A section missing from the live file is added, and a share whose two ids are empty takes
    // those of the backup; SHARE_busy has RunningID 3 and is left alone. The x keys show that
    // unknown keys are dropped, so of Other just the heading arrives.
    writeFile(infoCopy,
              "[TASK_a]\nstatus=theirs\n[SHARE_idle]\nCompleteID=8\nRunningID=9\nx=1\n[SHARE_busy]\nCompleteID=1\n"
              "RunningID=1\n[CLIENTID_b]\nServerName=b\nx=1\n[Other]\nx=1\n");
    ASSERT_EQ(backup.importRoutine("s2s"), 0);
    EXPECT_EQ(contentOf(kFolderSyncInfo),
              "[TASK_a]\nstatus=mine\n[SHARE_idle]\n\tCompleteID=\"8\"\n\tRunningID=\"9\"\n[SHARE_busy]\nCompleteID=\n"
              "RunningID=3\n[CLIENTID_b]\n\tServerName=\"b\"\n[Other]\n");
}

TEST_F(FolderSync, DamagedInformationFailsBeforeAnyTaskIsAdded) {
    writeFile(kFolderSyncInfo, "[SHARE_documents]\nCompleteID=\n");
    EXPECT_EQ(backup.importRoutine("s2s"), -1);

    writeFile(infoCopy, "[TASK_without_status]\n");
    EXPECT_EQ(backup.importRoutine("s2s"), -1);

    // 64 << 20 is 67108864, so the value is one byte longer than 64 MiB, the size that the log has
    // to name.
    writeFile(infoCopy, "[CLIENTID_b]\nServerName=" + std::string((size_t{64} << 20) + 1, 'b') + "\n");
    EXPECT_EQ(backup.importRoutine("s2s"), -1);
    EXPECT_THAT(contentOf(kFolderSyncInfo), Not(HasSubstr("CLIENTID_b")));
    EXPECT_THAT(systemLog(), HasSubstr("The value of [ServerName] in qorvS2S.info is 67108865 bytes long"));

    fs::remove(infoCopy);
    fs::create_symlink("/etc/hostname", infoCopy);
    EXPECT_EQ(backup.importRoutine("s2s"), -1);
    EXPECT_THAT(tasks(), IsEmpty());
}

TEST_F(FolderSync, ADamagedRowAddsNoTaskAndNoFailureLogsAPassword) {
    // The array is still open, so good alone is invalid JSON, and the longer variants put their
    // damage behind a valid task. The empty table afterwards shows that this valid task was not
    // added on its own. 1e30 is a number but too large for a 64-bit integer.
    const std::string good = R"([{"name": "a", "pswd": "Sesame"})";
    for (const std::string& row :
         Texts{good, R"({"pswd": "Sesame"})", good + ", 5]", good + R"(, {"flag": "Sesame"}])",
               good + R"(, {"name": 1}])", good + R"(, {"flag": 1e30}])", good + R"(, {"shared_list": [[]]}])"}) {
        backup.set("S2S_task_table", row);
        EXPECT_EQ(backup.importRoutine("s2s"), -1) << row;
    }
    EXPECT_THAT(tasks(), IsEmpty());

    backup.set("S2S_task_table", good + "]");
    live("create trigger refuse before insert on task_table begin select raise(abort, 'refused'); end");
    EXPECT_EQ(backup.importRoutine("s2s"), -1);

    live("drop trigger refuse; insert into task_table(name, pswd) values('a', 'Sesame')");
    const Backup full = Backup::withoutRows();
    // The check constraint lets the table take other keys but refuses the task row, so the export
    // fails while it holds a password.
    full.sql("drop table confbkp_config_tb; create table confbkp_config_tb(key check(key != 'S2S_task_table'), value)");
    EXPECT_EQ(full.exportRoutine("s2s"), -1);
    EXPECT_THAT(systemLog(), testing::AllOf(HasSubstr("command execution failed"), Not(HasSubstr("Sesame"))));
}

// A task's user and server reach the synchronising program as a login and an address, its shares as paths.
TEST_F(FolderSync, AValueThatWouldBecomeAnOptionOrAPathIsRefused) {
    // A refused user or server drops that task and makes the result -1, while c is still added
    // with its link. A refused share is left out with a message and the result stays 0. The task
    // that remains gets id 1 because each case starts from a factory appliance.
    const struct {
        std::string taskRow;
        const char* shareRow;
        int result;
        Texts tasksAfter;
        Texts sharesAfter;
        Texts linksAfter;
        Texts messages;
    } cases[] = {
        {R"([{"name": "a", "user": "-oProxyCommand=sh", "server_ip": "198.51.100.7"},
             {"name": "b", "server_ip": "-oProxyCommand=sh"}, {"name": "c", "user": "sync", "server_ip": "host-1.lan",
             "shared_list": ["projects"]}])",
         R"(["projects"])",
         -1,
         {"1|c|sync"},
         {"1|projects"},
         {"1|1"},
         {"The user of folder sync task [a] in the backup is not a plain name",
          "The server of folder sync task [b] in the backup is not a host name or an address"}},
        {R"([{"name": "c", "user": "sync", "server_ip": "fe80::1", "shared_list": ["../../etc", "--rsh=sh", "a"]}])",
         R"(["../../etc", "--rsh=sh", "a", "-", ".."])",
         0,
         {"1|c|sync"},
         {"1|a"},
         {"1|1"},
         {"The share of folder sync task [c] in the backup is not a plain name",
          "The share of S2S_share_table in the backup is not a plain name"}},
    };
    for (const auto& [taskRow, shareRow, result, tasksAfter, sharesAfter, linksAfter, messages] : cases) {
        becomeFactoryAppliance();
        backup.set("S2S_task_table", taskRow);
        backup.set("S2S_share_table", shareRow);
        EXPECT_EQ(backup.importRoutine("s2s"), result) << taskRow;
        EXPECT_EQ(tasks(), tasksAfter) << taskRow;
        EXPECT_EQ(shares(), sharesAfter) << taskRow;
        EXPECT_EQ(links(), linksAfter) << taskRow;
        for (const std::string& message : messages) {
            EXPECT_THAT(systemLog(), HasSubstr(message));
        }
        EXPECT_THAT(systemLog(), Not(HasSubstr("ProxyCommand")));
    }
}

TEST_F(FolderSync, AFileThatCannotBeReadFailsTheExport) {
    writeFile(kFolderSyncInfo, "");
    failCall("BRIKCExec");
    EXPECT_EQ(Backup::withoutRows().exportRoutine("s2s"), -1);
    releaseCall("BRIKCExec");

    live("drop table task_share_list");
    EXPECT_EQ(Backup::withoutRows().exportRoutine("s2s"), -1);
}

TEST_F(FolderSync, WithoutTheDatabaseNothingGoesOutAndNothingCanComeIn) {
    fs::remove(kFolderSyncDatabase);
    EXPECT_THAT(Backup::ofRoutine("s2s").settings(""), IsEmpty());
    EXPECT_EQ(backup.importRoutine("s2s"), -1);
    EXPECT_THAT(events(), ElementsAre("3 0x11502010"));
    // Opening a missing database with SQLite's defaults creates an empty one, so the import has to
    // look for the file first.
    EXPECT_FALSE(fs::exists(kFolderSyncDatabase));
}

// A writer that died inside a transaction left its journal: the export reads the database as it was before it.
TEST_F(FolderSync, AnExportReadsWhatADeadWriterLeft) {
    live("insert into task_table(name) values('kept')");
    const pid_t writer = fork();
    if (writer == 0) {
        sqlite3* db = nullptr;
        // A page cache of one page makes SQLite write changed pages to the file before the commit.
        // _exit then ends the child without closing the database, so uncommitted rows remain in
        // the file and the journal beside it.
        const bool isWriting =
            sqlite3_open(kFolderSyncDatabase, &db) == SQLITE_OK &&
            sqlite3_exec(db,
                         "PRAGMA cache_size = 1; BEGIN; with recursive n(x) as (select 1 union all select x + 1 from n "
                         "where x < 2000) insert into task_table(name) select 'half' || x from n;",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
        _exit(isWriting ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_EQ(status, 0);
    // Proves that there is something to roll back; SQLite does that when the database is next
    // read.
    ASSERT_TRUE(fs::exists(std::string(kFolderSyncDatabase) + "-journal"));

    const Backup exported = Backup::withoutRows();
    EXPECT_EQ(exported.exportRoutine("s2s"), 0) << systemLog();
    EXPECT_THAT(exported.settings("S2S_task"), ElementsAre(HasSubstr(R"("name":"kept")")));
    EXPECT_THAT(exported.settings("S2S_task"), ElementsAre(Not(HasSubstr("half"))));
}

// Kills a restore, its import step with it, while it writes the feature's database: a trigger makes every task that it
// adds write more than the page cache holds, and then take a while.
void restoreDyingInTheDatabase(const std::string& archive) {
    const auto live = [](const std::string& statements) { return runSql(kFolderSyncDatabase, statements); };
    // The trigger counts 7001 times 7001 rows, about 49 million, which keeps the transaction open
    // long enough to be hit. The blob of 20 MB overflows the page cache, so changes reach the file
    // before the commit.
    live(R"(create table pad(x);
        with recursive n(x) as (select 1 union all select x + 1 from n where x < 7000) insert into pad select x from n;
        create trigger slow after insert on task_table begin
            insert into pad values(zeroblob(20000000)); select count(*) from pad a, pad b; end)");
    // Another file beside the database is taken as the sign of a write in progress, since SQLite
    // keeps its journal there.
    const auto isWriting = [] {
        const auto names = fs::directory_iterator(fs::path(kFolderSyncDatabase).parent_path());
        return std::ranges::any_of(
            names, [](const fs::directory_entry& entry) { return entry.path() != kFolderSyncDatabase; });
    };
    const pid_t run = fork();
    if (run == 0) {
        setpgid(0, 0);
        static_cast<void>(restore(archive, {.services = {"s2s"}}));
        _exit(EXIT_SUCCESS);
    }
    // Set by the child and the parent alike: whichever runs first, the group exists before the
    // kill, which then reaches the processes that the restore has started.
    setpgid(run, run);
    const bool hasBegun = eventually(isWriting);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(-run, SIGKILL);
    waitpid(run, nullptr, 0);
    // Checked after the kill, so that a failure leaves no child running.
    ASSERT_TRUE(hasBegun);
    // waitpid covers the direct child alone. The free lock shows that the rest of the group has
    // let go too.
    ASSERT_TRUE(eventually([] { return shell("flock --nonblock /run/lock/qorvconf-backup.lock true").status == 0; }));
}

// A restore that dies while it writes the database leaves it whole, as it was: every export goes on, and the next
// restore gives what a clean one gives.
TEST(FolderSyncAfterADeath, LeavesTheDatabaseWholeForTheExports) {
    const auto live = [](const std::string& statements) { return runSql(kFolderSyncDatabase, statements); };
    becomeSampleAppliance();
    const std::string archive = Backup::ofThisAppliance().archive();
    becomeFactoryAppliance();
    live("insert into task_table(name, user) values('local', 'me')");
    restoreDyingInTheDatabase(archive);
    const Backup exported = Backup::withoutRows();
    EXPECT_EQ(exported.exportRoutine("s2s"), 0) << systemLog();
    EXPECT_THAT(live("select name from task_table"), ElementsAre("local"));

    live("drop trigger slow; drop table pad");
    EXPECT_EQ(restore(archive, {.services = {"s2s"}}).result, ConfigRestore::kOk);
    EXPECT_THAT(live("select name from task_table"), ElementsAre("local", "nightly", "paused"));
    EXPECT_THAT(live("pragma integrity_check"), ElementsAre("ok"));
    EXPECT_EQ(fs::status(kFolderSyncDatabase).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A restore that added the tasks and died before it linked them (here its shares were refused, and it died near its
// end): run again, it takes the tasks that the dead run added for its own, whatever was made of them since, and links
// them as a clean restore does.
TEST(FolderSyncAfterADeath, KeepsTheSharesOfTheTasksThatTheDeadRunAdded) {
    const auto live = [](const std::string& statements) { return runSql(kFolderSyncDatabase, statements); };
    const auto state = [&] {
        // The left joins keep tasks without shares, whose share reads NULL.
        return live(
            "select t.name, t.user, s.name from task_table t left join task_share_list l on l.task_id = t.id "
            "left join share_table s on s.id = l.share_id order by 1, 3");
    };
    becomeSampleAppliance();
    const std::string archive = Backup::ofThisAppliance().archive();
    becomeFactoryAppliance();
    ASSERT_EQ(restore(archive, {.services = {"s2s"}}).result, ConfigRestore::kOk);
    const Texts clean = state();
    ASSERT_THAT(clean, ElementsAre("nightly|sync|documents", "nightly|sync|projects", "paused|mirror|NULL"));

    becomeFactoryAppliance();
    // Refused shares leave the tasks without links, the state in which the run then dies.
    live("create trigger refuse before insert on share_table begin select raise(abort, 'refused'); end");
    restoreDyingAt(archive, {.services = {"s2s"}}, "QORVSystemdIsolateToDefaultTarget");
    live("drop trigger refuse");
    ASSERT_THAT(state(), ElementsAre("nightly|sync|NULL", "paused|mirror|NULL"));
    // The next restore has to bring back the user mirror, because it counts the task as its own
    // and not as one of this system.
    live("update task_table set user = 'changed since' where name = 'paused'");
    EXPECT_EQ(restore(archive, {.services = {"s2s"}}).result, ConfigRestore::kOk);
    EXPECT_EQ(state(), clean);

    // Once a restore has ended, the tasks are this system's own.
    live("delete from task_share_list");
    EXPECT_EQ(restore(archive, {.services = {"s2s"}}).result, ConfigRestore::kOk);
    EXPECT_THAT(state(), ElementsAre("nightly|sync|NULL", "paused|mirror|NULL"));
}

}  // namespace
