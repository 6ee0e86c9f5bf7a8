// What the DDNS records in /etc/ddns.conf ask for, as that file is now.
#pragma once

extern "C" {

/// 1 when a record is enabled, 0 when none is; negative when the records cannot be read.
int QORVDDNSIsServiceEnable();
/// 1 when an enabled record wants a heartbeat, 0 when none does; the same.
int QORVDDNSIsHeartbeatEnable();
}
