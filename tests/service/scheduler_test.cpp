#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <qorv/scheduler.h>
#include <standin/scheduler.h>

#include "support/backup.h"

namespace {

using Scheduler = OnFactoryAppliance;

constexpr char kAllRows[] = "select * from confbkp_scheduler_table";
constexpr char kRecycleCommand[] = "/usr/qorv/bin/empty-recycle-bins --days 30";

Texts liveNames() {
    return Backup::ofRoutine("scheduler")
        .sql("select json_extract(json_config, '$.name') from confbkp_scheduler_table");
}

// Every task that the scheduler holds, built-in or not, as "name|app|command".
Texts heldTasks() {
    Texts tasks;
    QORV_SCHED_TASK* head = nullptr;
    QORVSchedTaskListGet(&head, nullptr);
    for (const QORV_SCHED_TASK* task = head; task; task = QORVSchedTaskNext(task)) {
        char json[4096] = "";
        QORVSchedTaskConvertToJson(task, json, sizeof json);
        const Json::Value record = parseJson(json);
        tasks.push_back(record["name"].asString() + '|' + record["app"].asString() + '|' +
                        record["command"].asString());
    }
    QORVSchedTaskListFree(&head);
    return tasks;
}

long idOf(const std::string& name) {
    long id = -1;
    QORV_SCHED_TASK* head = nullptr;
    QORVSchedTaskListGet(&head, nullptr);
    for (const QORV_SCHED_TASK* task = head; task; task = QORVSchedTaskNext(task)) {
        char json[4096] = "";
        QORVSchedTaskConvertToJson(task, json, sizeof json);
        if (parseJson(json)["name"] == name) {
            QORVSchedCTaskGetID(&id, task);
        }
    }
    QORVSchedTaskListFree(&head);
    return id;
}

// As an SQL literal. Without an id of its own a task takes the next free one, which shows the order of a restore.
std::string task(const std::string& name, const std::string& app = "QORV.RecycleBin",
                 const std::string& command = kRecycleCommand, Json::Value record = Json::objectValue) {
    record["name"] = name;
    record["command"] = command;
    if (!app.empty()) {
        record["app"] = app;
    }
    std::string literal = "'";
    for (const char c : standin::toText(record)) {
        literal += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return literal + "'";
}

// A task of the recycle bin with further members.
std::string taskWith(const char* members) {
    return task("with members", "QORV.RecycleBin", kRecycleCommand, parseJson(members));
}

Backup backupOf(const std::string& rows) {
    Backup backup = Backup::withoutRows();
    backup.sql("insert into confbkp_scheduler_table values" + rows);
    return backup;
}

TEST_F(Scheduler, BuiltInTasksGoOutAndComeBack) {
    becomeSampleAppliance();
    const Backup backup = Backup::ofRoutine("scheduler");
    EXPECT_THAT(backup.sql(kAllRows),
                testing::AllOf(Contains(testing::MatchesRegex(R"(10\|.*test-disks --token 'Sesame-task'.*)")),
                               Not(Contains(HasSubstr("own script")))));

    becomeFactoryAppliance();
    ASSERT_THAT(liveNames(), IsEmpty());
    ASSERT_EQ(backup.importRoutine("scheduler"), 0);
    EXPECT_EQ(Backup::ofRoutine("scheduler").sql(kAllRows), backup.sql(kAllRows));
}

TEST_F(Scheduler, RowsAreRestoredInTextOrderAndUnusableOnesSkipped) {
    ASSERT_EQ(backupOf("(1," + task("kept") + ')').importRoutine("scheduler"), 0);
    const Backup backup = backupOf("(9," + task("nine") + "), (10," + task("ten") + "), (2," + task("two") + "), (-1," +
                                   task("negative") + "), (3, '')");
    ASSERT_EQ(backup.importRoutine("scheduler"), 0);
    EXPECT_THAT(liveNames(), ElementsAre("kept", "ten", "two", "nine"));
}

// A task comes in only where its application is installed here and its command runs that application's program: what
// the backup says of a task decides nothing. Each crafted task stands between two good ones, which are restored
// whatever it is.
TEST_F(Scheduler, OnlyTheTasksOfBuiltInApplicationsAreRestored) {
    constexpr char kNoApplication[] = "it belongs to no built-in application";
    const struct {
        std::string row;
        bool restored;
        const char* message;
    } cases[] = {
        {task("shell", "", R"(/bin/sh -c "id > /tmp/owned")"), false, kNoApplication},
        {R"('{"name": "empty application", "app": "", "command": "/bin/true"}')", false, kNoApplication},
        {task("loot", "QORV.RecycleBin", R"(/bin/sh -c "cat /etc/shadow > /volume1/documents/loot")"), false,
         kNoApplication},
        {task("wipe", "anything-at-all", "/bin/rm -rf --no-preserve-root /"), false, kNoApplication},
        {task("borrowed program", "QORV.RecycleBin", "/usr/qorv/bin/test-disks --token x"), false, kNoApplication},
        {task("climbing", "QORV.DiskTest", "/usr/qorv/bin/test-disks/../../../../bin/sh -c id"), false, kNoApplication},
        {task("open quote", "QORV.DiskTest", "/usr/qorv/bin/test-disks --token 'x"), false, kNoApplication},
        {"'Sesame is no task'", false, "Save config failed, id=[2]"},
        {R"('{"name": "numbered", "app": "QORV.RecycleBin", "command": 7}')", false, "Save config failed, id=[2]"},
        {task("weekly", "QORV.RecycleBin", "/usr/qorv/bin/empty-recycle-bins --days 7"), true, nullptr},
        {task("disks", "QORV.DiskTest", "/usr/qorv/bin/test-disks --token 'Sesame-arguments'"), true, nullptr},
        {task("chained", "QORV.RecycleBin", "/usr/qorv/bin/empty-recycle-bins --days 7; touch /tmp/owned"), true,
         nullptr},
        {taskWith(R"({"schedule": "0 3 * * 0\n* * * * * root /bin/sh -c id"})"), false, "schedule of the task id=[2]"},
        {taskWith(R"({"schedule": ["0 3 * * 0"]})"), false, "schedule of the task id=[2]: it is no text"},
        {taskWith(R"({"user": "root"})"), false, "id=[2]: it has a member that this system never writes"},
        {taskWith(R"({"schedule": "0 3 * * 0", "environment": {"LD_PRELOAD": "/tmp/x.so"}})"), false,
         "id=[2]: it has a member that this system never writes"},
        {taskWith(R"({"id": 2, "schedule": "0 3 * * 0"})"), true, nullptr},
    };
    for (const auto& [row, restored, message] : cases) {
        becomeFactoryAppliance();
        const Backup backup = backupOf("(1," + task("before") + "), (2," + row + "), (3," + task("after") + ')');
        EXPECT_EQ(backup.importRoutine("scheduler"), restored ? 0 : -1) << row;
        const Texts held = heldTasks();
        EXPECT_EQ(held.size(), restored ? 3 : 2) << row;
        EXPECT_THAT(held, testing::IsSupersetOf({"before|QORV.RecycleBin|" + std::string(kRecycleCommand),
                                                 "after|QORV.RecycleBin|" + std::string(kRecycleCommand)}))
            << row;
        if (message) {
            EXPECT_THAT(systemLog(), testing::AllOf(HasSubstr(message), Not(HasSubstr("Sesame")))) << row;
        }
    }
}

// A restored task runs its application's program with the words of its command, and nothing else.
TEST_F(Scheduler, ARestoredTaskRunsItsProgramWithoutAShell) {
    becomeSampleAppliance();
    const Backup backup = Backup::ofRoutine("scheduler");
    becomeFactoryAppliance();
    backup.sql("insert into confbkp_scheduler_table values(1, " +
               task("chained", "QORV.RecycleBin", "/usr/qorv/bin/empty-recycle-bins --days \"7 days\"; touch /tmp/x") +
               ')');
    ASSERT_EQ(backup.importRoutine("scheduler"), 0);
    const standin::OwnCalls testsOwn;
    EXPECT_EQ(standin::runScheduledTask(idOf("Test the disks")), 0);
    EXPECT_EQ(contentOf("/var/log/test-disks.words"), "--token\nSesame-task\n");
    EXPECT_EQ(standin::runScheduledTask(idOf("chained")), 0);
    EXPECT_EQ(contentOf("/var/log/empty-recycle-bins.words"), "--days\n7 days;\ntouch\n/tmp/x\n");
    EXPECT_FALSE(std::filesystem::exists("/tmp/x"));
}

TEST_F(Scheduler, ATaskThatTheSchedulerRefusesFailsTheRestoreAndTheWalkGoesOn) {
    const Backup backup = backupOf("(1," + task("first") + "), (2," + task("second") + ')');
    for (const char* call : {"QORVSchedTaskSaveFromJson", "QORVSchedTaskFromJson"}) {
        becomeFactoryAppliance();
        failCall(call, {.times = 1});
        EXPECT_EQ(backup.importRoutine("scheduler"), -1) << call;
        EXPECT_THAT(heldTasks(), ElementsAre("second|QORV.RecycleBin|" + std::string(kRecycleCommand))) << call;
    }
}

TEST_F(Scheduler, AMissingCellFailsButAMissingTableDoesNot) {
    const Backup backup = backupOf("(1," + task("before") + "), (2, NULL), (3," + task("after") + ')');
    EXPECT_EQ(backup.importRoutine("scheduler"), -1);
    EXPECT_THAT(systemLog(), HasSubstr("ParseQueryResult fail, i=[2]"));
    EXPECT_EQ(backupOf("(NULL," + task("nameless") + ')').importRoutine("scheduler"), -1);
    backup.sql("alter table confbkp_scheduler_table drop column id");
    EXPECT_EQ(backup.importRoutine("scheduler"), -1);
    backup.sql("drop table confbkp_scheduler_table");
    EXPECT_EQ(backup.importRoutine("scheduler"), 0);
    EXPECT_THAT(liveNames(), ElementsAre("before"));
}

TEST_F(Scheduler, ATaskThatCannotBeReadOrWrittenFailsTheExport) {
    ASSERT_EQ(backupOf("(1," + task("first") + "), (2," + task("second") + ')').importRoutine("scheduler"), 0);
    const Backup backup = Backup::withoutRows();
    for (const char* call : {"QORVSchedCTaskGetID", "QORVSchedTaskConvertToJson", "QORVSchedTaskListGet"}) {
        failCall(call, {.times = 1});
        EXPECT_EQ(backup.exportRoutine("scheduler"), -1) << call;
    }
    EXPECT_THAT(liveNames(), ElementsAre("first", "second"));
    backup.sql("drop table confbkp_scheduler_table");
    EXPECT_EQ(backup.exportRoutine("scheduler"), -1);
}

// Counted before anything is saved; the scheduler itself takes no task past the same number.
TEST_F(Scheduler, ARestoreHoldsToTheMostTasksThatTheSchedulerKeeps) {
    const auto backupOfMany = [](size_t count) {
        Backup backup = Backup::withoutRows();
        backup.sql("with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(count) +
                   ") insert into confbkp_scheduler_table select i, json_object('name', 'bins ' || i, 'app', "
                   "'QORV.RecycleBin', 'command', '" +
                   kRecycleCommand + "') from n");
        return backup;
    };
    EXPECT_EQ(backupOfMany(kMostSchedTasks + 1).importRoutine("scheduler"), -1);
    EXPECT_THAT(systemLog(), HasSubstr("The backup holds 4097 scheduled tasks, more than the 4096"));
    EXPECT_THAT(heldTasks(), IsEmpty());

    ASSERT_EQ(backupOfMany(kMostSchedTasks).importRoutine("scheduler"), 0);
    EXPECT_EQ(heldTasks().size(), kMostSchedTasks);
    EXPECT_EQ(backupOf("(1," + task("one too many") + ')').importRoutine("scheduler"), -1);
    EXPECT_EQ(BRIKCErrGet(), kErrNotPermitted);
    EXPECT_EQ(backupOf("(1," + task("bins 7", "QORV.RecycleBin", "/usr/qorv/bin/empty-recycle-bins --days 7") + ')')
                  .importRoutine("scheduler"),
              0)
        << "a task that is held is replaced";
    const Texts held = heldTasks();
    EXPECT_EQ(held.size(), kMostSchedTasks);
    EXPECT_THAT(held, Contains("bins 7|QORV.RecycleBin|/usr/qorv/bin/empty-recycle-bins --days 7"));
    EXPECT_THAT(held, Not(Contains(HasSubstr("one too many"))));
}

// What one thread or process saves, another sees at once, although each keeps what it has read.
TEST_F(Scheduler, ATaskSavedElsewhereIsSeenAtOnce) {
    ASSERT_EQ(backupOf("(1," + task("weekly") + ')').importRoutine("scheduler"), 0);
    ASSERT_THAT(heldTasks(), ElementsAre("weekly|QORV.RecycleBin|" + std::string(kRecycleCommand)));
    std::thread([] {
        EXPECT_EQ(
            QORVSchedTaskSaveFromJson(
                R"({"name": "weekly", "app": "QORV.RecycleBin", "command": "/usr/qorv/bin/empty-recycle-bins --days 7"})",
                kSchedKeepId),
            0);
        EXPECT_EQ(
            QORVSchedTaskSaveFromJson(
                R"({"id": 5, "name": "other", "app": "QORV.RecycleBin", "command": "/usr/qorv/bin/empty-recycle-bins"})",
                kSchedKeepId),
            0);
    }).join();
    EXPECT_EQ(backupOf("(7," + task("other") + ')').importRoutine("scheduler"), 0);
    EXPECT_THAT(heldTasks(), ElementsAre("weekly|QORV.RecycleBin|/usr/qorv/bin/empty-recycle-bins --days 7",
                                         "other|QORV.RecycleBin|" + std::string(kRecycleCommand)));
    EXPECT_EQ(idOf("other"), 5);
}

TEST_F(Scheduler, ASaveKilledMidwayIsFinishedBeforeAnyoneReads) {
    const Backup backup = backupOf("(1," + task("first") + "), (2," + task("second") + ')');
    ASSERT_EQ(backup.importRoutine("scheduler"), 0);
    const Texts after = heldTasks();
    becomeFactoryAppliance();
    ASSERT_THAT(heldTasks(), IsEmpty());
    standin::holdCall("Batch::commit");
    const pid_t child = fork();
    if (child == 0) {
        _exit(backup.importRoutine("scheduler") + 1);
    }
    ASSERT_TRUE(eventually([] { return !callsOf({"Batch::commit"}).empty(); }));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    releaseCall("Batch::commit");
    EXPECT_THAT(heldTasks(), ElementsAre(after.front()));
    ASSERT_EQ(backup.importRoutine("scheduler"), 0);
    EXPECT_EQ(heldTasks(), after);
}

}  // namespace
