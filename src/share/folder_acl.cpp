/*
 * Takes the system's own accounts out of a raw ACL from a backup. aclFromBackup() gives the
 * platform's filter a Folder as context, keepUnlessSystem() answers for one entry at a time, and
 * the entries kept come back as a string of their exact size.
 */
#include "share/folder_acl.h"

#include <qorv/acl.h>

#include "account/here.h"
#include "util/owned.h"

namespace confbkp {
namespace {

struct Folder {
    _tag_qorv_confbkp& h;
    std::string would;
};

// The platform says whom an entry names, in whichever of its forms; the rule is that of the folder's rights.
int keepUnlessSystem(const QORVACE* entry, void* context) noexcept {
    try {
        Folder& folder = *static_cast<Folder*>(context);
        const AccountKind& kind = entry->isGroup ? kGroups : kUsers;
        if (!entry->byId) {
            const auto isSystem = accountsHere(folder.h).isSystem(kind, entry->name, folder.would.c_str());
            // 1 keeps the entry, 0 drops it, and -1 makes the filter fail, so a failed lookup
            // costs the whole ACL rather than letting an entry through unjudged.
            return isSystem.isUnknown() ? -1 : isSystem.isFound() ? 0 : 1;
        }
        if (!kind.isSystem(entry->id)) {
            return 1;
        }
        LOG_ERROR("The system's own %s of id [%u] is not %s from a backup", kind.noun, entry->id, folder.would.c_str());
        return 0;
    } catch (...) {
        return failOnException(-1);
    }
}

}  // namespace

std::optional<std::string> aclFromBackup(_tag_qorv_confbkp& h, const char* share, std::string_view raw) {
    Folder folder{h, std::string("given an entry of the ACL of the folder [") + share + ']'};
    CString kept;
    int size = 0;
    if (QORVACLRawFilter(raw.data(), static_cast<int>(raw.size()), keepUnlessSystem, &folder, outPtr(kept), &size) <
        0) {
        LOG_PLATFORM_ERROR("QORVACLRawFilter() failed, share=[%s]", share);
        return std::nullopt;
    }
    return std::string(kept.get(), size);
}

}  // namespace confbkp
