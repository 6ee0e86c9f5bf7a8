/*
 * Publishes the progress and outcome of a restore, keeping its state in the task's properties.
 * Each step starts at the percentage where the one before it was due to end: initializing covers 0
 * to 5, stopping 5 to 15, the services together 15 to 80, and starting 80 to 100. init() has to
 * come first, because it stores the total by which currentServiceSet() divides the services'
 * share.
 */
#include <algorithm>
#include <string_view>

#include <qorvconf-backup/restore_status.h>

#include "confbkp_task_keys.h"
#include "util/strings.h"

using confbkp::orEmpty;
namespace task_key = confbkp::task_key;

namespace QORV::Backup {
namespace {

// The shares of the progress bar, in percent; starting the services takes the rest, 20.
constexpr double kComplete = 100;
constexpr double kInitializingShare = 5;
constexpr double kStoppingShare = 10;
constexpr double kServicesShare = 65;

// A property that is absent or not a number counts as 0, so a step entered before any other starts
// the bar at 0.
double numberOf(const HVN::Task& task, const char* property) {
    const Json::Value value = task.getProperty(property);
    return value.isNumeric() ? value.asDouble() : 0;
}

Json::Value serviceEntry(const char* name, const char* label) {
    Json::Value entry;
    entry["id"] = orEmpty(name);
    entry["text"] = orEmpty(label);
    return entry;
}

// A step may be entered twice, as the start of the services is after the hybrid share's import: the bar stays within
// 0 and 100.
void enterStep(HVN::Task& task, const char* status, double percentage, double share) {
    const double reached = std::clamp(percentage, 0.0, kComplete);
    task.setProperty(task_key::kStatus, status);
    task.setProperty(task_key::kPercentage, reached);
    // Starting the services goes from 80 to 100; entered again, it begins at 100 and the end is
    // capped at 100 rather than 200.
    task.setProperty(task_key::kNextPercentage, std::min(reached + share, kComplete));
}

void appendService(HVN::Task& task, const char* property, const char* name, const char* label) {
    // This is a copy, so the list must be written back after the append. A null value, as init()
    // leaves for the restored services, becomes an array on the first append.
    Json::Value services = task.getProperty(property);
    services.append(serviceEntry(name, label));
    task.setProperty(property, services);
}

}  // namespace

RestoreStatus::RestoreStatus(const char* taskId) : HVN::Task(kRestoreTaskOwner, orEmpty(taskId)) {}

void RestoreStatus::init(int totalServices) {
    beginUpdate();
    statusSet("initializing");
    setProperty(task_key::kCurrentServiceCount, 0);
    setProperty(task_key::kTotalServiceCount, totalServices);
    setProperty(task_key::kRestoredServices, Json::nullValue);
    setRedirect(false);
    endUpdate();
}

// A name other than these three changes nothing; "restoring_service" is entered through
// currentServiceSet() instead.
void RestoreStatus::statusSet(const char* status) {
    const std::string_view step = orEmpty(status);
    if (step == "initializing") {
        enterStep(*this, status, 0, kInitializingShare);
    } else if (step == "stopping_system_service") {
        enterStep(*this, status, numberOf(*this, task_key::kNextPercentage), kStoppingShare);
    } else if (step == "starting_system_service") {
        // The last step ends the bar, whatever the services' shares came to through rounding.
        enterStep(*this, status, numberOf(*this, task_key::kNextPercentage), kComplete);
    }
}

void RestoreStatus::currentServiceSet(const char* name, const char* label) {
    const double total = numberOf(*this, task_key::kTotalServiceCount);
    beginUpdate();
    // With 4 services each takes 65 / 4 = 16.25, so they start at 15, 31.25, 47.5 and 63.75, and
    // the last ends at 80. A total of 0 gives no share instead of a division by zero.
    enterStep(*this, "restoring_service", numberOf(*this, task_key::kNextPercentage),
              total > 0 ? kServicesShare / total : 0);
    setProperty(task_key::kCurrentService, serviceEntry(name, label));
    setProperty(task_key::kCurrentServiceCount, getIntProperty(task_key::kCurrentServiceCount, 0) + 1);
    endUpdate();
}

void RestoreStatus::failedServiceSet(const char* name, const char* label) {
    // Must be tested before the append below, which makes isServiceOK() false. Only the first
    // failure sets the code.
    if (isServiceOK()) {
        errSet(kServiceFailed, true);
    }
    appendService(*this, task_key::kFailedServices, name, label);
    // A step after its import may still fail it, as the shared folders' photo hook does.
    if (const Json::Value restored = getProperty(task_key::kRestoredServices); restored.isArray()) {
        Json::Value kept(Json::arrayValue);
        for (const Json::Value& service : restored) {
            if (service["id"] != orEmpty(name)) {
                kept.append(service);
            }
        }
        // Written back only if an entry was dropped.
        if (kept.size() != restored.size()) {
            setProperty(task_key::kRestoredServices, kept);
        }
    }
}

void RestoreStatus::restoredServiceSet(const char* name, const char* label) {
    appendService(*this, task_key::kRestoredServices, name, label);
}

void RestoreStatus::errSet(int code, bool detailInLog) {
    setProperty(task_key::kErrorCode, code);
    setProperty(task_key::kDetailInLog, detailInLog);
}

// Keeps a more specific code that was set earlier; the general one only fills a gap.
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
