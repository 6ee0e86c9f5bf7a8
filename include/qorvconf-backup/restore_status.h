// The progress and outcome of a restore, kept as properties of its task, where other processes poll them.
//
//   "status"                 "initializing", "stopping_system_service", "restoring_service", "starting_system_service"
//   "percentage"             never falls; it and "next_percentage" stay within 0 and 100
//   "total_service_count", "current_service_count", "current_service" {"id", "text"}
//   "restored_services"      [{"id", "text"}], each service whose import ended without failure, as it ended; absent
//                            or null while none has
//   "failed_services"        [{"id", "text"}], absent or null while none has failed
//   "err_code"               a RestoreStatus::Failure, absent or null while there is none
//   "detail_in_log"          true when the event log says more
//   "stop_signal"            the signal that stopped the restore at a step's boundary; absent when none did. Each
//                            chosen service that the stop kept from its import is in "failed_services"
//   "stopped_after"          {"id", "text"} of the last service that the stopped restore began; null before the first
//   "services_stopped"       true when the system's services could not be started again: they stay stopped until
//                            the next run of the library
//
// A service is vouched for only where it is named in "restored_services" or "failed_services". One that was chosen
// and is named in neither is one that this record cannot vouch for: the restore did not reach it, or its outcome
// could not be kept, as when the disk that holds the record is full. A restore refused as a whole names none.
#pragma once

#include <qorv/task.h>

#include <qorvconf-backup/api.h>

namespace QORV::Backup {

/// The owner of every restore task in the platform's task store.
inline constexpr char kRestoreTaskOwner[] = "@administrators";

class QORVCONF_API RestoreStatus : public HVN::Task {
public:
    enum Failure : int {
        kGeneralFailure = 1,
        kUnusableBackup = 2,
        kPortConflict = 3,
        kServiceFailed = 4,
        /// Another restore or an export was running, so this start changed nothing.
        kRestoreRunning = 5,
    };

    explicit RestoreStatus(const char* taskId);

    /// Starts the record of a run: no service is restored yet.
    void init(int totalServices);
    /// Enters "initializing", "stopping_system_service" or "starting_system_service"; ignores any other text.
    void statusSet(const char* status);
    void currentServiceSet(const char* name, const char* label);
    /// The first failed service also sets kServiceFailed.
    void failedServiceSet(const char* name, const char* label);
    /// A service whose import ended without failure.
    void restoredServiceSet(const char* name, const char* label);
    void errSet(int code, bool detailInLog);
    /// Sets kGeneralFailure unless an error is recorded already.
    void failedSet();
    /// True while no service has failed.
    bool isServiceOK();
    void setRedirect(bool redirect);
};

}  // namespace QORV::Backup
