#pragma once

#include <optional>

#include <qorv/share.h>

#include "util/log.h"
#include "util/owned.h"

namespace confbkp {

/// Owns the platform's record of a shared folder.
using ShareRef = Owned<_tag_QORVSHARE, QORVShareFree>;

/// NULL, with the platform error set, when there is no such folder or it cannot be read.
inline ShareRef findShare(const char* name) {
    ShareRef share;
    QORVShareGet(name, outPtr(share));
    return share;
}

/// For a caller that must tell the two apart: NULL when there is no such folder, and nothing, with a log line, when it
/// cannot be read.
inline std::optional<ShareRef> lookUpShare(const char* name, Where where = Where()) {
    ShareRef share = findShare(name);
    if (!share && BRIKCErrGet() != kErrNoSuchShare) {
        LOG_ERROR_AT(where, "QORVShareGet() failed, name=[%s],[0x%04X %s:%d]", name, PLATFORM_ERROR);
        return std::nullopt;
    }
    return share;
}

}  // namespace confbkp
