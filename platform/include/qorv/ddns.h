// What the DDNS records in /etc/ddns.conf ask for, as that file is now.
#pragma once

extern "C" {

/// Non-zero when a record is enabled.
int QORVDDNSIsServiceEnable();
/// Non-zero when an enabled record wants a heartbeat.
int QORVDDNSIsHeartbeatEnable();
}
