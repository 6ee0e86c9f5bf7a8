#pragma once

namespace standin {

/// Names the announced Time Machine shares, one a line. It exists only while they are announced.
inline constexpr char kTimeMachineAnnouncement[] = "/etc/avahi/services/timemachine.service";

}  // namespace standin
