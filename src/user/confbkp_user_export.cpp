#include <qorvconf-backup/service/user.h>

#include "account/tables.h"
#include "settings/settings_record.h"

using namespace confbkp;

namespace {

struct LocalUser {
    Owned<QORVUSER, QORVUserFree> record;
    char passwordHash[kPasswordHashSize] = "";
    char lmHash[kSmbHashSize] = "";
    char ntHash[kSmbHashSize] = "";
    long expiryDay = 0;
    int changePassword = 0;
    int neverExpires = 0;
};

bool readUser(const char* name, LocalUser& user) {
    const char* failure = nullptr;
    if (QORVUserGet(name, outPtr(user.record)) != 0) {
        failure = "Fail to get user data";
    } else if (BRIKUserPasswordGet(name, user.passwordHash, sizeof user.passwordHash) < 0) {
        failure = "Fail to get user password";
    } else if (BRIKUserExpiryDayGet(name, &user.expiryDay) < 0) {
        failure = "Fail to get user expire";
    } else if (BRIKUserAllowChPasswordGet(name, &user.changePassword) < 0) {
        failure = "Fail to get user disallow change password status";
    } else if (QORVLocalAccountUserSmbPasswdGet(name, user.lmHash, kSmbHashSize, user.ntHash, kSmbHashSize) < 0) {
        failure = "Fail to get smbpasswd";
    } else if (QORVLocalAccountPasswordNeverExpireGet(name, &user.neverExpires) < 0) {
        failure = "Fail to get password never expired";
    }
    if (failure) {
        LOG_ERROR("%s, UserName=[%s]", failure, name);
    }
    return !failure;
}

bool writeUser(_tag_qorv_confbkp* h, const LocalUser& user) {
    const QORVUSER& record = *user.record;
    const Sql insert("insert into %s values('%q','%u','%u','%q','%q','%q','%q','%q','%d','%ld','%d','%d')", kUserTable,
                     record.name, record.uid, record.gid, orEmpty(record.description), orEmpty(record.mail),
                     user.passwordHash, user.lmHash, user.ntHash, user.changePassword == kMayNotChangePassword,
                     user.expiryDay, record.authType, user.neverExpires == 1);
    return insertRow(h, insert, "Cann't insert user table");
}

}  // namespace

int QORVConfbkpUserExport(_tag_qorv_confbkp* h) try {
    const auto write = [h](const char* name) {
        LocalUser user;
        return readUser(name, user) && writeUser(h, user);
    };
    if (!checkParameters(h)) {
        return -1;
    }
    return exportAccounts(h, kUsers, write, "Fail to enumerate users!", "Fail to insert user data to db!") ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
