#include <qorv/scheduler.h>

#include <qorvconf-backup/service/domain.h>

#include "util/json.h"
#include "util/strings.h"

using namespace confbkp;

namespace {

constexpr std::string_view kUpdateCommand = "/usr/qorv/sbin/qorvwin -updateDomain";
constexpr long kNoTask = -1;

// kNoTask when there is none; nothing when a task could not be told apart from it.
std::optional<long> findUpdateTask() {
    QORV_SCHED_TASK* tasks = nullptr;
    const ScopeExit release([&tasks] { QORVSchedTaskListFree(&tasks); });
    if (QORVSchedTaskListGet(&tasks, nullptr) < 0) {
        LOG_ERROR("Get domain schedule task list failed. [0x%04X %s:%d]", PLATFORM_ERROR);
        return std::nullopt;
    }
    for (const QORV_SCHED_TASK* task = tasks; task; task = QORVSchedTaskNext(task)) {
        char command[1024] = "";
        if (QORVSchedCTaskGetCommand(command, sizeof command, task) < 0) {
            LOG_ERROR("get task command failed. [0x%04X %s:%d]", PLATFORM_ERROR);
            return std::nullopt;
        }
        if (command != kUpdateCommand) {
            continue;
        }
        long id = 0;
        if (QORVSchedCTaskGetID(&id, task) < 0) {
            LOG_ERROR("Get domain schedule task id failed. [0x%04X %s:%d]", PLATFORM_ERROR);
            return std::nullopt;
        }
        return id;
    }
    return kNoTask;
}

// A backup never chooses what the scheduler runs: the text that is saved is the one that was checked, with no member
// that a reader could take another way.
std::optional<std::string> updateTaskOf(const char* json) {
    const auto task = fromString(json);
    if (!task || !task->isObject() || (*task)["command"] != Json::Value(std::string(kUpdateCommand))) {
        LOG_ERROR("Refused a domain schedule whose task is not the domain update");
        return std::nullopt;
    }
    return toString(*task);
}

}  // namespace

int QORVConfbkpADScheduleGet(ConfbkpADConf* conf) try {
    if (!checkArgument(conf, "((void *)0) != pConf")) {
        return -1;
    }
    const auto id = findUpdateTask();
    if (!id) {
        return -1;
    }
    constexpr size_t kJsonSize = 81920;
    std::vector<char> json(kJsonSize);
    if (*id != kNoTask && QORVSchedTaskConvertToJsonById(*id, json.data(), json.size()) < 0) {
        return -1;
    }
    assignText(conf->szSchedule, json.data());
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpADScheduleRemove() try {
    const auto id = findUpdateTask();
    if (!id) {
        return -1;
    }
    if (*id != kNoTask && QORVSchedTaskRemove(*id) < 0) {
        LOG_ERROR("Failed to delete task [%ld]. [0x%04X %s:%d]", *id, PLATFORM_ERROR);
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpADScheduleSet(const char* json) try {
    std::optional<std::string> task;
    if (*orEmpty(json) && !(task = updateTaskOf(json))) {
        return -1;
    }
    if (QORVConfbkpADScheduleRemove() < 0) {
        LOG_ERROR("Failed to remove domain schedule");
        return -1;
    }
    if (task && QORVSchedTaskSaveFromJson(task->c_str(), kSchedNewId) < 0) {
        LOG_ERROR("Failed to create new domain schedule");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
