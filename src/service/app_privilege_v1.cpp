#include "service/app_privilege.h"
#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {

bool AppPrivilegeV1::localUserImport() {
    // The oldest systems stored all bits for a user whose privileges had never been chosen.
    constexpr unsigned kUnsetMask = ~0U;
    constexpr unsigned kDefaultMask = 11;

    BRIKSZLIST* names = nullptr;
    unsigned* masks = nullptr;
    if (ConfBkpUserOldAppPrivListGet(_handle, &names, &masks) < 0) {
        return true;
    }
    for (const char* name : itemsOf(names)) {
        const unsigned mask = *masks++;
        if (shouldSkipLocalUser(name)) {
            continue;
        }
        const AppList apps(BRIKAppPrivConvertOld(mask == kUnsetMask ? kDefaultMask : mask));
        if (!apps) {
            LOG_PLATFORM_ERROR("BRIKAppPrivConvertOld(). user=[%s]", name);
            return false;
        }
        const char* localName = ConfBkpRestoreUserRenameGet(_handle, name);
        if (!userPrivilegeSetByName(localName, apps.get())) {
            LOG_ERROR("userPrivilegeSetByName(%s) failed", localName);
            return false;
        }
    }
    return true;
}

}  // namespace QORV::Backup
