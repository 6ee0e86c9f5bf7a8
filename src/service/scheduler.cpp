#include <algorithm>
#include <string>

#include <qorv/scheduler.h>

#include <qorvconf-backup/service/scheduler.h>

#include "settings/config_rows.h"
#include "util/json.h"
#include "util/outcome.h"
#include "util/strings.h"
#include "util/value_rules.h"

using namespace confbkp;

namespace {

constexpr char kTable[] = "confbkp_scheduler_table";
constexpr size_t kJsonSize = 81920;

void freeTasks(QORV_SCHED_TASK* head) {
    QORVSchedTaskListFree(&head);
}

// A task that cannot be read fails the export as one that cannot be written does: the backup would lack it.
bool exportTask(_tag_qorv_confbkp* h, const QORV_SCHED_TASK* task) {
    long id = 0;
    if (QORVSchedCTaskGetID(&id, task) < 0) {
        LOG_ERROR("get task id failed");
        return false;
    }
    if (!QORVSchedTaskIsBuildInApp(task)) {
        return true;
    }
    std::string json(kJsonSize, '\0');
    if (QORVSchedTaskConvertToJson(task, json.data(), json.size()) < 0) {
        LOG_ERROR("scheduler task to json failed, task=%ld", id);
        return false;
    }
    if (!OR_LOG(json.front() != '\0', "Bad parameter") ||
        !execute(h, Sql("insert into %q values('%ld', '%q');", kTable, id, json))) {
        LOG_ERROR("SchedulerInfoInsertDB fail");
        return false;
    }
    return true;
}

// The members of a task's text that this system writes. Any other (a user to run as, an environment) would reach the
// scheduler as the backup gives it, and so would a schedule of more than one line.
constexpr const char* kTaskMembers[] = {"id", "app", "name", "schedule", "command"};

bool isTaskAsWritten(const char* json, long long id) {
    const auto task = fromString(json);
    if (!task || !task->isObject()) {
        return true;  // The scheduler refuses it, by name.
    }
    // The member's name is the backup's text, so the log line leaves it out.
    const auto isWritten = [](const std::string& member) {
        return std::ranges::find(kTaskMembers, member) != std::end(kTaskMembers);
    };
    if (!OR_LOG(std::ranges::all_of(task->getMemberNames(), isWritten),
                "Refuse the task id=[%lld]: it has a member that this system never writes", id)) {
        return false;
    }
    const Json::Value& schedule = (*task)["schedule"];
    const std::string what = "schedule of the task id=[" + std::to_string(id) + ']';
    return schedule.isNull() || (OR_LOG(schedule.isString(), "Refuse the %s: it is no text", what.c_str()) &&
                                 isValueOf(ValueKind::Line, schedule.asString(), what.c_str()));
}

// A backup never brings a task that a user made: a task comes in only when the scheduler, reading its text, says that
// it belongs to a built-in application, as the export takes it. What such a task runs is the scheduler's to judge.
bool isAppTask(const char* json, long long id) {
    Owned<QORV_SCHED_TASK, freeTasks> task;
    if (QORVSchedTaskFromJson(json, outPtr(task)) < 0) {
        LOG_ERROR("Save config failed, id=[%lld], json=[%s]", id, kHidden);
        return false;
    }
    return OR_LOG(QORVSchedTaskIsBuildInApp(task.get()),
                  "Refuse the task id=[%lld]: it belongs to no built-in application", id);
}

// Counted before anything is saved: a list that the scheduler cannot hold whole is not restored in part.
bool fitsTheScheduler(_tag_qorv_confbkp* h) {
    const auto rows = query(h, Sql("SELECT count(*) AS tasks FROM '%q';", kTable));
    const auto count = rows && !rows->empty() ? parseNumber<size_t>(rows->front()["tasks"]) : std::nullopt;
    return OR_LOG(count, "Failed to count the scheduled tasks of the backup") &&
           OR_LOG(*count <= kMostSchedTasks,
                  "The backup holds %zu scheduled tasks, more than the %zu that this system keeps", *count,
                  kMostSchedTasks);
}

// A missing cell is unreadable, and ends the walk.
StepResult importTask(const Row& row, int number) {
    if (!row["id"]) {
        LOG_ERROR("cannot get scheduler task id!, row=%d", number);
        return StepResult::Unreadable;
    }
    const char* json = row["json_config"];
    if (!json) {
        LOG_ERROR("cannot get json_config!, row=%d", number);
        return StepResult::Unreadable;
    }
    const long long id = storedNumber(row["id"], "id of a scheduled task");
    if (id < 0 || *json == '\0') {
        return StepResult::Skipped;
    }
    if (!isTaskAsWritten(json, id) || !isAppTask(json, id)) {
        return StepResult::Failed;
    }
    return OR_LOG(QORVSchedTaskSaveFromJson(json, kSchedKeepId) >= 0, "Save config failed, id=[%lld], json=[%s]", id,
                  kHidden)
               ? StepResult::Done
               : StepResult::Failed;
}

}  // namespace

int QORVConfbkpSchedulerExport(_tag_qorv_confbkp* h) try {
    if (!OR_LOG(h, "Bad parameter")) {
        return -1;
    }
    Owned<QORV_SCHED_TASK, freeTasks> tasks;
    const int count = QORVSchedTaskListGet(outPtr(tasks), nullptr);
    if (count < 0) {
        LOG_ERROR("Enum scheduler task failed!");
        return -1;
    }
    for (const QORV_SCHED_TASK* task = tasks.get(); count > 0 && task; task = QORVSchedTaskNext(task)) {
        if (!exportTask(h, task)) {
            return -1;
        }
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpSchedulerImport(_tag_qorv_confbkp* h) try {
    if (!OR_LOG(h, "Bad parameter")) {
        return -1;
    }
    // Older backups have no such table.
    if (!ConfBkpDBHasTable(h, kTable)) {
        return 0;
    }
    if (!fitsTheScheduler(h)) {
        return -1;
    }
    const auto rows = query(h, Sql("SELECT * FROM '%q' order by id;", kTable));
    if (!rows) {
        return -1;
    }
    Outcome outcome;
    int number = 0;
    for (const Row& row : *rows) {
        if (outcome.note(importTask(row, ++number)) == StepResult::Unreadable) {
            LOG_ERROR("ParseQueryResult fail, i=[%d]", number);
            return -1;
        }
    }
    return outcome.result();
} catch (...) {
    return failOnException(-1);
}
