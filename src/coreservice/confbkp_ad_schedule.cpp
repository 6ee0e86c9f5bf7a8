#include <qorv/scheduler.h>

#include <qorvconf-backup/service/domain.h>

#include "util/strings.h"

using namespace confbkp;

namespace {

constexpr std::string_view kUpdateCommand = "/usr/qorv/sbin/qorvwin -updateDomain";

int isUpdateTask(const QORV_SCHED_TASK* task) {
    char command[1024] = "";
    if (QORVSchedCTaskGetCommand(command, sizeof command, task) < 0) {
        LOG_ERROR("get task command failed. [0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    return command == kUpdateCommand;
}

std::optional<long> findUpdateTask() {
    QORV_SCHED_TASK* tasks = nullptr;
    const ScopeExit release([&tasks] { QORVSchedTaskListFree(&tasks); });
    if (QORVSchedTaskListGet(&tasks, isUpdateTask) < 0) {
        LOG_ERROR("Get domain schedule task list failed. [0x%04X %s:%d]", PLATFORM_ERROR);
        return std::nullopt;
    }
    if (!tasks) {
        return std::nullopt;
    }
    long id = 0;
    if (QORVSchedCTaskGetID(&id, tasks) < 0) {
        LOG_ERROR("Get domain schedule task id failed. [0x%04X %s:%d]", PLATFORM_ERROR);
        return std::nullopt;
    }
    return id;
}

}  // namespace

int QORVConfbkpADScheduleGet(ConfbkpADConf* conf) try {
    if (!checkArgument(conf, "((void *)0) != pConf")) {
        return -1;
    }
    constexpr size_t kJsonSize = 81920;
    std::vector<char> json(kJsonSize);
    if (const auto id = findUpdateTask(); id && QORVSchedTaskConvertToJsonById(*id, json.data(), json.size()) < 0) {
        return -1;
    }
    assignText(conf->szSchedule, json.data());
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpADScheduleRemove() try {
    if (const auto id = findUpdateTask(); id && QORVSchedTaskRemove(*id) < 0) {
        LOG_ERROR("Failed to delete task [%ld]. [0x%04X %s:%d]", *id, PLATFORM_ERROR);
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpADScheduleSet(const char* json) try {
    if (QORVConfbkpADScheduleRemove() < 0) {
        LOG_ERROR("Failed to remove domain schedule");
        return -1;
    }
    if (*orEmpty(json) && QORVSchedTaskSaveFromJson(json, kSchedNewId) < 0) {
        LOG_ERROR("Failed to create new domain schedule");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
