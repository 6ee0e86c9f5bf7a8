#include <climits>

#include <qorv/home.h>
#include <qorv/keyfile.h>
#include <qorv/share.h>
#include <qorv/volume.h>
#include <standin/call.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr char kRecycleBin[] = "home.recycle_bin";

int provideShare(const std::string& path) {
    _tag_QORVSHARE* share = nullptr;
    if (QORVShareGet(kHomesShare, &share) < 0) {
        return QORVShareDefaultShareCreate(kHomesShare, path.c_str(), 0);
    }
    const bool isThere = path == share->path;
    QORVShareFree(share);
    return isThere ? 0 : fail(kErrExists);
}

}  // namespace

int QORVUserHomeEnablePure(const char* mountPath, AUTH_TYPE origin, int /*flags*/, int /*reserved*/) {
    PLATFORM_CALL(-1, mountPath, origin);
    if (origin != AUTH_LOCAL && !BRIKCFileCheckKeyValue(kSystemSettings, homeServiceKey(AUTH_LOCAL), "yes", 0)) {
        return fail(kErrNotPermitted);
    }
    char shareBin[PATH_MAX] = "";
    if (QORVShareBinPathGet(mountPath, shareBin, sizeof shareBin) < 0) {
        return -1;
    }
    const std::string path = std::string(shareBin) + '/' + kHomesShare;
    if (provideShare(path) < 0 || QORVShareServiceLinkSet(kHomesShare, path.c_str()) < 0) {
        return -1;
    }
    return BRIKCINFOSetKeyValue(homeServiceKey(origin), "yes");
}

int QORVUserHomeDisablePure(AUTH_TYPE origin) {
    PLATFORM_CALL(-1, origin);
    return BRIKCINFOSetKeyValue(homeServiceKey(origin), "no");
}

int QORVUserHomeDisable() {
    PLATFORM_CALL(-1);
    for (const AUTH_TYPE origin : {AUTH_DOMAIN, AUTH_LDAP, AUTH_LOCAL}) {
        if (QORVUserHomeDisablePure(origin) < 0) {
            return -1;
        }
    }
    return 0;
}

int QORVRecycleHomeShareStatusGet() {
    return kSettings.get(kRecycleBin).asBool();
}

int QORVRecycleHomeShareStatusSet(int on) {
    PLATFORM_CALL(-1, on);
    return setSetting(kRecycleBin, on != 0);
}
