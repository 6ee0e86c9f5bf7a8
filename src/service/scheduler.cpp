#include <qorv/scheduler.h>

#include <qorvconf-backup/service/scheduler.h>

#include "settings/config_rows.h"
#include "util/outcome.h"
#include "util/strings.h"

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
    const long long id = leadingNumber(row["id"]);
    if (id < 0 || *json == '\0') {
        return StepResult::Skipped;
    }
    if (!isAppTask(json, id)) {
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
