#include <string_view>

#include <qorvconf-backup/restore_status.h>

#include "confbkp_task_keys.h"
#include "util/strings.h"

using confbkp::orEmpty;
namespace task_key = confbkp::task_key;

namespace QORV::Backup {
namespace {

// The shares of the progress bar, in percent.
constexpr double kInitializingShare = 5;
constexpr double kStoppingShare = 10;
constexpr double kServicesShare = 65;
constexpr double kStartingShare = 20;

double numberOf(const HVN::Task& task, const char* property) {
    const Json::Value value = task.getProperty(property);
    return value.isNumeric() ? value.asDouble() : 0;
}

void enterStep(HVN::Task& task, const char* status, double percentage, double share) {
    task.setProperty(task_key::kStatus, status);
    task.setProperty(task_key::kPercentage, percentage);
    task.setProperty(task_key::kNextPercentage, percentage + share);
}

Json::Value serviceEntry(const char* name, const char* label) {
    Json::Value entry;
    entry["id"] = orEmpty(name);
    entry["text"] = orEmpty(label);
    return entry;
}

}  // namespace

RestoreStatus::RestoreStatus(const char* taskId) : HVN::Task(kRestoreTaskOwner, orEmpty(taskId)) {}

void RestoreStatus::init(int totalServices) {
    beginUpdate();
    statusSet("initializing");
    setProperty(task_key::kCurrentServiceCount, 0);
    setProperty(task_key::kTotalServiceCount, totalServices);
    setRedirect(false);
    endUpdate();
}

void RestoreStatus::statusSet(const char* status) {
    const std::string_view step = orEmpty(status);
    if (step == "initializing") {
        enterStep(*this, status, 0, kInitializingShare);
    } else if (step == "stopping_system_service") {
        enterStep(*this, status, numberOf(*this, task_key::kNextPercentage), kStoppingShare);
    } else if (step == "starting_system_service") {
        enterStep(*this, status, numberOf(*this, task_key::kNextPercentage), kStartingShare);
    }
}

void RestoreStatus::currentServiceSet(const char* name, const char* label) {
    const double total = numberOf(*this, task_key::kTotalServiceCount);
    beginUpdate();
    enterStep(*this, "restoring_service", numberOf(*this, task_key::kNextPercentage),
              total > 0 ? kServicesShare / total : 0);
    setProperty(task_key::kCurrentService, serviceEntry(name, label));
    setProperty(task_key::kCurrentServiceCount, getIntProperty(task_key::kCurrentServiceCount, 0) + 1);
    endUpdate();
}

void RestoreStatus::failedServiceSet(const char* name, const char* label) {
    if (isServiceOK()) {
        errSet(kServiceFailed, true);
    }
    Json::Value failed = getProperty(task_key::kFailedServices);
    failed.append(serviceEntry(name, label));
    setProperty(task_key::kFailedServices, failed);
}

void RestoreStatus::errSet(int code, bool detailInLog) {
    setProperty(task_key::kErrorCode, code);
    setProperty(task_key::kDetailInLog, detailInLog);
}

void RestoreStatus::failedSet() {
    if (getProperty(task_key::kErrorCode).isNull()) {
        errSet(kGeneralFailure, false);
    }
}

bool RestoreStatus::isServiceOK() {
    return getProperty(task_key::kFailedServices).isNull();
}

void RestoreStatus::setRedirect(bool redirect) {
    setProperty(task_key::kRedirect, redirect);
}

}  // namespace QORV::Backup
