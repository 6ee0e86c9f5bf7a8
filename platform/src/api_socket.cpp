#include <syslog.h>

#include <qorv/api_socket.h>
#include <standin/call.h>
#include <standin/files.h>

// A stand-in appliance has no user interface, so the event goes to the log.
bool QORV::APISocket::Emit(const std::string& api, int version, const std::string& method, const std::string& target,
                           const Json::Value& data) {
    PLATFORM_CALL_NAMED("APISocket::Emit", false, api, version, method, target, standin::toText(data));
    syslog(LOG_NOTICE, "socket event %s %d %s for %s", api.c_str(), version, method.c_str(), target.c_str());
    return true;
}
