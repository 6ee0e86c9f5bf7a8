// The HTTPS client of the cloud store and of the key-management service.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <qorvconf-backup/auto_backup_error.h>

enum ConfigCloudHelperError : int {
    kCloudOk = 0,  ///< Also after a failure, when the answer was no error but not the one expected.
    kCloudAborted = 1,
    kCloudNoConnection = 2,
    kCloudTimeout = 3,
    kCloudLocalFile = 4,  ///< It could not be read or written.
    kCloudRefused = 400,
    kCloudServiceFailed = 500,
    kCloudUnhandled = 1000,  ///< Such as an untrusted certificate, or a name or header that cannot be sent.
};

/// kAutoBackupCloudFailed for all but kCloudOk.
extern "C" QORVCONF_API AutoBackupError convertCloudHelperError(ConfigCloudHelperError error);

/// Either hook may be empty.
struct RetryWrapper {
    std::function<void()> onStart;   ///< Called before the first attempt of every operation.
    std::function<bool()> canRetry;  ///< Asked after each failed attempt; false ends the operation.
};

/// An object as the store lists it.
struct QORVCONF_API ConfigKfgMeta {
    /// Empty texts and no bytes.
    ConfigKfgMeta();
    ConfigKfgMeta(const std::string& hash, const std::string& name, const std::string& content_type,
                  const std::string& last_modified, uint32_t bytes);

    std::string hash;  ///< Its MD5, in hexadecimal.
    std::string name;
    std::string content_type;
    std::string last_modified;
    uint32_t bytes = 0;
};

struct HeadMeta {
    std::string encType;
    std::string hash;
};

/// Every operation is true on success, and sets err either way. A failure that may pass with time is tried again up
/// to ten times, which blocks the caller for up to 817 seconds of pauses. No other thread may run while a client is
/// made or destroyed.
///
/// The store wants the headers "qorvuid" and "qorv-token" of the online account, and "enc-type" with an upload.
class QORVCONF_API ConfigCloudHelper {
public:
    using Headers = std::map<std::string, std::string>;

    static constexpr long kDefaultTimeout = 300;

    ConfigCloudHelper();
    ~ConfigCloudHelper();
    ConfigCloudHelper(const ConfigCloudHelper&) = delete;
    ConfigCloudHelper& operator=(const ConfigCloudHelper&) = delete;

    /// How long an attempt may take to connect, and how long it may then stall. However it goes, an attempt ends
    /// after the automatic-backup setting "request_timeout_sec" (900 seconds), and an answer other than a download
    /// is cut at 1 MiB.
    void setConnTimeout(long seconds);
    void setRetryHook(const RetryWrapper& hooks);

    /// Appends the account's objects to out. count is set when the store states it. An object listed larger than any
    /// package that a restore takes is left out, logged.
    bool List(const Headers& headers, std::vector<ConfigKfgMeta>& out, int& count, ConfigCloudHelperError& err);
    /// Sets those members of meta that the store states.
    bool Head(const std::string& name, const Headers& headers, HeadMeta& meta, ConfigCloudHelperError& err);
    bool Upload(const std::string& name, const std::string& localPath, const Headers& headers,
                ConfigCloudHelperError& err);
    /// Lists the object first, and succeeds only when what came has the listed size and checksum; the download stops
    /// at that size. An object listed larger than any package that a restore takes, or than the space that localPath's
    /// file system has beyond the unpacking reserve, is not fetched (kCloudAborted, kCloudLocalFile with errno
    /// ENOSPC). After a failure localPath holds whatever was received.
    bool Download(const std::string& name, const std::string& localPath, const Headers& headers,
                  ConfigCloudHelperError& err);
    bool Delete(const std::string& name, const Headers& headers, ConfigCloudHelperError& err);

    /// Has a key wrapped or unwrapped, as the body says.
    bool KMSCrypt(Headers headers, const Json::Value& body, std::string& result, ConfigCloudHelperError& err);

private:
    class Attempt;

    /// isFirstRequest is false for the second request of one operation, which onStart has been told of.
    bool _retryDecorator(const char* name, const std::function<bool(Attempt&)>& request, ConfigCloudHelperError& err,
                         bool isFirstRequest = true) const;

    long connTimeout = kDefaultTimeout;
    std::function<void()> onStart;
    std::function<bool()> canRetry;
};
