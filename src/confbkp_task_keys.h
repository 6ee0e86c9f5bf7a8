// The properties of a restore task in the platform's task store. Any process may read them: the user interface polls
// them, and the import step writes them from a process of its own.
#pragma once

namespace confbkp::task_key {

// Written when the task is created.
inline constexpr char kRoot[] = "root";
inline constexpr char kSession[] = "sess_id";
inline constexpr char kUntarFolder[] = "untar_folder";
inline constexpr char kVersion[] = "version";

// Written while it restores.
inline constexpr char kStatus[] = "status";
inline constexpr char kPercentage[] = "percentage";
inline constexpr char kNextPercentage[] = "next_percentage";
inline constexpr char kCurrentService[] = "current_service";
inline constexpr char kCurrentServiceCount[] = "current_service_count";
inline constexpr char kTotalServiceCount[] = "total_service_count";
inline constexpr char kRedirect[] = "is_redirect";
/// That the checks which can refuse the backup have passed, so that the import step does not ask again.
inline constexpr char kChecksPassed[] = "checks_passed";

// Its result.
inline constexpr char kRestoredServices[] = "restored_services";
inline constexpr char kFailedServices[] = "failed_services";
inline constexpr char kErrorCode[] = "err_code";
inline constexpr char kDetailInLog[] = "detail_in_log";
/// The signal that stopped the import step, and the service it stopped after ({"id", "text"}; null: before any).
inline constexpr char kStopSignal[] = "stop_signal";
inline constexpr char kStoppedAfter[] = "stopped_after";
/// True when the services could not be started again: they stay stopped until the next run of the library.
inline constexpr char kServicesLeftStopped[] = "services_stopped";

}  // namespace confbkp::task_key
