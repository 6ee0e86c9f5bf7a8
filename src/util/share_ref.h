#pragma once

#include <qorv/share.h>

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

}  // namespace confbkp
