#include <string_view>

#include <qorvconf-backup/restore_status.h>

#include "util/strings.h"

using confbkp::orEmpty;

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
    task.setProperty("status", status);
    task.setProperty("percentage", percentage);
    task.setProperty("next_percentage", percentage + share);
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
    setProperty("current_service_count", 0);
    setProperty("total_service_count", totalServices);
    setRedirect(false);
    endUpdate();
}

void RestoreStatus::statusSet(const char* status) {
    const std::string_view step = orEmpty(status);
    if (step == "initializing") {
        enterStep(*this, status, 0, kInitializingShare);
    } else if (step == "stopping_system_service") {
        enterStep(*this, status, numberOf(*this, "next_percentage"), kStoppingShare);
    } else if (step == "starting_system_service") {
        enterStep(*this, status, numberOf(*this, "next_percentage"), kStartingShare);
    }
}

void RestoreStatus::currentServiceSet(const char* name, const char* label) {
    const double total = numberOf(*this, "total_service_count");
    beginUpdate();
    enterStep(*this, "restoring_service", numberOf(*this, "next_percentage"), total > 0 ? kServicesShare / total : 0);
    setProperty("current_service", serviceEntry(name, label));
    setProperty("current_service_count", getIntProperty("current_service_count", 0) + 1);
    endUpdate();
}

void RestoreStatus::failedServiceSet(const char* name, const char* label) {
    if (isServiceOK()) {
        errSet(kServiceFailed, true);
    }
    Json::Value failed = getProperty("failed_services");
    failed.append(serviceEntry(name, label));
    setProperty("failed_services", failed);
}

void RestoreStatus::errSet(int code, bool detailInLog) {
    setProperty("err_code", code);
    setProperty("detail_in_log", detailInLog);
}

void RestoreStatus::failedSet() {
    if (getProperty("err_code").isNull()) {
        errSet(kGeneralFailure, false);
    }
}

bool RestoreStatus::isServiceOK() {
    return getProperty("failed_services").isNull();
}

void RestoreStatus::setRedirect(bool redirect) {
    setProperty("is_redirect", redirect);
}

}  // namespace QORV::Backup
