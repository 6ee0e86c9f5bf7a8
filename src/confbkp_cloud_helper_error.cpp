#include "confbkp_cloud_helper_error.h"

#include <curl/curl.h>

#include "util/log.h"

namespace confbkp {
namespace {

constexpr long kFirstSuccess = 200;
constexpr long kFirstRefusal = 400;
constexpr long kRequestTimeout = 408;
constexpr long kTooManyRequests = 429;
constexpr long kFirstServiceFailure = 500;
constexpr long kInsufficientStorage = 507;
constexpr long kLastStatus = 599;

bool isRetryableCode(int code) {
    return code != CURLE_OK && code != CURLE_WRITE_ERROR && code != CURLE_READ_ERROR &&
           code != CURLE_ABORTED_BY_CALLBACK;
}

bool isRetryableStatus(long status) {
    if (status != RequestOutcome::kNone && (status <= 0 || status > kLastStatus)) {
        LOG_ERROR("WARN: status code [%ld] cannot retry", status);
        return false;
    }
    return status == kRequestTimeout || status == kTooManyRequests ||
           (status >= kFirstServiceFailure && status != kInsufficientStorage);
}

ConfigCloudHelperError errorOfCode(int code) {
    switch (code) {
        case CURLE_ABORTED_BY_CALLBACK:
            return kCloudAborted;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return kCloudNoConnection;
        case CURLE_OPERATION_TIMEDOUT:
            return kCloudTimeout;
        case CURLE_WRITE_ERROR:
        case CURLE_READ_ERROR:
            return kCloudLocalFile;
        default:
            LOG_ERROR("WARN: unhandled curlCode [%d]", code);
            return kCloudUnhandled;
    }
}

ConfigCloudHelperError errorOfStatus(long status) {
    if (status < kFirstSuccess) {
        LOG_ERROR("WARN: unhandled status code [%ld]", status);
        return kCloudUnhandled;
    }
    if (status < kFirstRefusal) {
        return kCloudOk;
    }
    return status < kFirstServiceFailure ? kCloudRefused : kCloudServiceFailed;
}

}  // namespace

bool RequestOutcome::isRetryable() const {
    return isRetryableCode(curlCode) || isRetryableStatus(status);
}

ConfigCloudHelperError RequestOutcome::error() const {
    return curlCode != CURLE_OK ? errorOfCode(curlCode) : errorOfStatus(status);
}

}  // namespace confbkp

AutoBackupError convertCloudHelperError(ConfigCloudHelperError error) {
    return error == kCloudOk ? kAutoBackupOk : kAutoBackupCloudFailed;
}
