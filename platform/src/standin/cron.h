#pragma once

#include <standin/store.h>

namespace standin {

/// The cron jobs by name, as they were saved. Nothing runs them in a stand-in appliance.
inline constexpr Table kCronJobs{"cron"};

}  // namespace standin
