// What the end of one HTTPS request means.
#pragma once

#include <qorvconf-backup/cloud_helper.h>

namespace confbkp {

struct RequestOutcome {
    static constexpr int kNone = -1;

    /// Whether the failure may pass with time.
    bool isRetryable() const;
    ConfigCloudHelperError error() const;

    int curlCode = kNone;  ///< kNone when no transfer was started.
    long status = kNone;   ///< kNone when no answer came.
};

}  // namespace confbkp
