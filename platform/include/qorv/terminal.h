// The SSH daemon, and Telnet. Unless said otherwise, a negative result is a failure.
//
// The settings are changed through the web API "QORV.Core.Terminal"; the port is the system setting "ssh_port".
#pragma once

#include <cstddef>

inline constexpr size_t kSshListSize = 1024;

/// The lists separate their algorithms by ",".
struct QORVSSHConf {
    int port;
    char ciphers[kSshListSize];
    char keyExchanges[kSshListSize];
    char macs[kSshListSize];
};

extern "C" {

int QORVServiceSSHConfGet(QORVSSHConf* conf);

/// 1 when the daemon offers the service, such as "shell"; 0 when it does not.
int QORVServiceSSHIsRegister(const char* service);
/// Has the daemon offer the service on a kind of terminal, such as "pts".
int QORVServiceSSHRegister(const char* service, const char* terminal);
/// Succeeds also for a service that is not offered.
int QORVServiceSSHUnRegister(const char* service);

/// Starts or stops the unit "sshd".
int QORVServiceSSHSSHDStart();
int QORVServiceSSHSSHDStop();

/// 1 when the service, such as "telnetd", is started on demand; 0 when it is not.
int QORVInetdServiceIsEnable(const char* service);
}
