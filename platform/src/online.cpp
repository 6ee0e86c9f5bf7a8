#include <unistd.h>

#include <qorv/online.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/online.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr char kAccount[] = "online.account";
constexpr char kInstallId[] = "identity.install_id";
constexpr char kSerialNumber[] = "identity.serial_number";

}  // namespace

int QORVZELMAccountGet(_tag_zelm_INFO_* info) {
    PLATFORM_CALL(-1);
    if (!info) {
        return fail(kErrBadArgument);
    }
    if (geteuid() != 0) {
        return fail(kErrNotPermitted);
    }
    const Json::Value account = kSettings.get(kAccount);
    if (!account.isObject()) {
        return fail(kErrNotFound);
    }
    copyOut(account["id"].asString(), info->id, sizeof info->id);
    copyOut(account["token"].asString(), info->token, sizeof info->token);
    return 0;
}

int QORVZELMErrGet() {
    return BRIKCErrGet();
}

int QORVInstallIdGet(char* buffer, size_t size) {
    PLATFORM_CALL(-1);
    return getSetting(kInstallId, buffer, size);
}

int BRIKGetSerialNumber(char* buffer, size_t size) {
    PLATFORM_CALL(-1);
    return getSetting(kSerialNumber, buffer, size);
}

bool standin::logInOnline(const std::string& accountId, const std::string& token) {
    if (accountId.empty() || accountId.size() >= sizeof(_tag_zelm_INFO_::id) ||
        token.size() >= sizeof(_tag_zelm_INFO_::token)) {
        return fail(kErrBadArgument, false);
    }
    Json::Value account;
    account["id"] = accountId;
    account["token"] = token;
    return kSettings.put(kAccount, account);
}

void standin::logOutOnline() {
    kSettings.erase(kAccount);
}

bool standin::setInstallId(const std::string& id) {
    return id.size() < kInstallIdSize ? kSettings.put(kInstallId, id) : fail(kErrBadArgument, false);
}

bool standin::setSerialNumber(const std::string& serial) {
    return serial.size() < kSerialNumberSize ? kSettings.put(kSerialNumber, serial) : fail(kErrBadArgument, false);
}
