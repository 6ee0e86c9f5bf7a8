#include "support/backup.h"

namespace {

using Scheduler = OnFactoryAppliance;

constexpr char kAllRows[] = "select * from confbkp_scheduler_table";

Texts liveNames() {
    return Backup::ofRoutine("scheduler")
        .sql("select json_extract(json_config, '$.name') from confbkp_scheduler_table");
}

// As an SQL literal. Without an id of its own a task takes the next free one, which shows the order of a restore.
std::string task(const std::string& name) {
    return R"('{"app": "Test", "command": "true", "name": ")" + name + "\"}'";
}

Backup backupOf(const std::string& rows) {
    Backup backup = Backup::withoutRows();
    backup.sql("insert into confbkp_scheduler_table values" + rows);
    return backup;
}

TEST_F(Scheduler, BuiltInTasksGoOutAndComeBack) {
    becomeSampleAppliance();
    const Backup backup = Backup::ofRoutine("scheduler");
    EXPECT_THAT(backup.sql(kAllRows), testing::AllOf(Contains(testing::MatchesRegex(R"(10\|.*'Sesame-task'.*)")),
                                                     Not(Contains(HasSubstr("own script")))));

    becomeFactoryAppliance();
    ASSERT_THAT(liveNames(), IsEmpty());
    ASSERT_EQ(backup.importRoutine("scheduler"), 0);
    EXPECT_EQ(Backup::ofRoutine("scheduler").sql(kAllRows), backup.sql(kAllRows));
}

TEST_F(Scheduler, RowsAreRestoredInTextOrderAndUnusableOnesSkipped) {
    ASSERT_EQ(backupOf("(1," + task("kept") + ')').importRoutine("scheduler"), 0);
    const Backup backup = backupOf("(9," + task("nine") + "), (10," + task("ten") + "), (2," + task("two") + "), (-1," +
                                   task("negative") + "), (3, ''), (4, 'Sesame is no task')");
    ASSERT_EQ(backup.importRoutine("scheduler"), 0);
    EXPECT_THAT(liveNames(), ElementsAre("kept", "ten", "two", "nine"));
    EXPECT_THAT(systemLog(), testing::AllOf(HasSubstr("Save config failed, id=[4]"), Not(HasSubstr("Sesame"))));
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

TEST_F(Scheduler, AnUnreadableTaskIsLeftOutButAnUnwrittenOneFails) {
    ASSERT_EQ(backupOf("(1," + task("first") + "), (2," + task("second") + ')').importRoutine("scheduler"), 0);
    for (const char* call : {"QORVSchedCTaskGetID", "QORVSchedTaskConvertToJson"}) {
        failCall(call, {.times = 1});
        EXPECT_THAT(liveNames(), ElementsAre("second")) << call;
    }

    const Backup backup = Backup::withoutRows();
    failCall("QORVSchedTaskListGet", {.times = 1});
    EXPECT_EQ(backup.exportRoutine("scheduler"), -1);
    backup.sql("drop table confbkp_scheduler_table");
    EXPECT_EQ(backup.exportRoutine("scheduler"), -1);
}

}  // namespace
