#include <curl/curl.h>
#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cinttypes>

#include <qorv/process.h>

#include <qorvconf-backup/auto_backup.h>
#include <qorvconf-backup/auto_backup_common.h>
#include <qorvconf-backup/cloud_helper.h>
#include <qorvconf-backup/crypt.h>
#include <qorvconf-backup/utility.h>

#include "cloud_hosts.h"
#include "confbkp_cloud_helper_error.h"
#include "util/file.h"
#include "util/json.h"
#include "util/log.h"
#include "util/strings.h"

using namespace confbkp;

/// A libcurl option and its name for the log.
#define OPTION(option) option, #option

namespace {

constexpr char kStoreUrl[] = "https://" QORVCONF_STORE_HOST "/qorvconf/";
constexpr char kKmsUrl[] = "https://" QORVCONF_KMS_HOST "/prod/enckeykms";
constexpr char kUrlSetting[] = "url";
constexpr char kTimeLimitSetting[] = "request_timeout_sec";

/// How long one attempt may take in all, however steadily the peer sends.
constexpr long kDefaultTimeLimit = 900;
/// Far above any list, key or error page; a download is bounded by its listed size instead.
constexpr size_t kLongestAnswer = size_t{1} << 20;

/// A package holds the encrypted backup, its key information and tar's headers, which take far less than this.
constexpr uint64_t kPackageExtras = uint64_t{1} << 20;

constexpr std::array kRetryPauses{6U, 7U, 9U, 13U, 21U, 37U, 69U, 133U, 261U, 261U};

constexpr long kHttpOk = 200;
constexpr long kHttpNoContent = 204;

using Headers = ConfigCloudHelper::Headers;

// Looked up anew for every attempt, so that a corrected setting takes effect between retries.
QORV::Backup::OptionMap settings() {
    QORV::Backup::OptionMap settings;
    if (!ConfigAutoBackup::getConfigOpt(settings)) {
        LOG_ERROR("failed to get auto backup config");
    }
    return settings;
}

std::string storeUrl() {
    return settings().optString(kUrlSetting, kStoreUrl);
}

long timeLimit() {
    const int seconds = settings().optInt(kTimeLimitSetting, kDefaultTimeLimit);
    return seconds > 0 ? seconds : kDefaultTimeLimit;
}

std::string listUrl() {
    return storeUrl() + "/v1/config";
}

std::string objectUrl(const std::string& name) {
    constexpr std::string_view kPlainInSegment =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@";
    std::string url = listUrl() + '/';
    for (const char byte : name) {
        if (kPlainInSegment.find(byte) != std::string_view::npos) {
            url += byte;
        } else {
            char escaped[sizeof "%FF"];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(byte));
            url += escaped;
        }
    }
    return url;
}

// A line break would add a header of the value's own choosing.
bool canSend(const Headers& headers, ConfigCloudHelperError& err) {
    err = kCloudUnhandled;
    return std::ranges::all_of(headers, [](const auto& header) {
        const bool isOneLine = (header.first + header.second).find_first_of("\r\n") == std::string::npos;
        return OR_LOG(isOneLine, "Error: a request header holds a line break");
    });
}

// Every request carries the account's token, so none goes in the clear. libcurl refuses any other protocol as well,
// redirects included; this spares the retries of a setting that cannot work.
bool isHttps(const std::string& url) {
    constexpr std::string_view kScheme = "https://";
    return url.size() >= kScheme.size() && std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

bool canSendToStore(const Headers& headers, ConfigCloudHelperError& err) {
    // The url is not shown: it may hold a password.
    return canSend(headers, err) && OR_LOG(isHttps(storeUrl()), "Error: the store url is not https");
}

// These three names would address the whole store, or what lies above it.
bool canSend(const std::string& name, const Headers& headers, ConfigCloudHelperError& err) {
    return canSendToStore(headers, err) &&
           OR_LOG(!name.empty() && name != "." && name != "..", "Error: [%s] cannot name an object", name.c_str());
}

// What a request receives. libcurl is C, so nothing may be thrown through it.
struct CallBackData {
    std::string data;
    bool isTooLong = false;
};

size_t write_callback(char* bytes, size_t size, size_t count, void* receiver) noexcept {
    auto& received = *static_cast<CallBackData*>(receiver);
    if (size * count > kLongestAnswer - received.data.size()) {
        received.isTooLong = true;
        return 0;
    }
    try {
        received.data.append(bytes, size * count);
        return size * count;
    } catch (const std::exception&) {
        LOG_ERROR("failed to reallocate buffer, size[%zu]", received.data.size() + size * count);
        return 0;
    }
}

// The object as the store listed it goes to the file, and not a byte more; an error page goes elsewhere.
struct DownloadSink {
    CURL* curl;
    int fd;
    uint64_t listedBytes;
    uint64_t written = 0;
    bool isPastSize = false;
    CallBackData errorPage;
};

size_t download_callback(char* bytes, size_t size, size_t count, void* receiver) noexcept {
    auto& sink = *static_cast<DownloadSink*>(receiver);
    long status = 0;
    if (curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != kHttpOk) {
        return write_callback(bytes, size, count, &sink.errorPage);
    }
    const size_t length = size * count;
    if (length > sink.listedBytes - sink.written) {
        sink.isPastSize = true;
        return 0;
    }
    if (!writeAll(sink.fd, {bytes, length})) {
        return 0;
    }
    sink.written += length;
    return length;
}

// The value of the last header line that begins exactly so, cut to the longest length.
std::optional<std::string> headerValue(const CallBackData& headers, std::string_view start, size_t longest) {
    std::optional<std::string> value;
    for (const std::string& line : split(headers.data, '\n')) {
        if (line.starts_with(start)) {
            value = line.substr(0, line.find('\r')).substr(start.size(), longest);
        }
    }
    return value;
}

// An object as the store lists it, with the size that it states: ConfigKfgMeta holds only 32 bits of it.
struct Listed {
    ConfigKfgMeta meta;
    uint64_t bytes = 0;
};

// The largest package is the largest backup that a restore unpacks, encrypted.
uint64_t largestPackage() {
    return ConfigCrypt::FileStreamSize(kMaxUnpackedBytes) + kPackageExtras;
}

std::optional<Listed> parseListed(const Json::Value& object) {
    constexpr std::array kTexts{"hash", "name", "content_type", "last_modified"};
    if (!object.isObject() || !object["bytes"].isUInt64() ||
        !std::ranges::all_of(kTexts, [&](const char* key) { return object[key].isString(); })) {
        return std::nullopt;
    }
    const uint64_t bytes = object["bytes"].asUInt64();
    // Beyond the bound the size is kept only for the refusal.
    static_assert(kMaxUnpackedBytes <= UINT32_MAX / 2, "the largest package must fit ConfigKfgMeta::bytes");
    const auto narrowed = static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
    return Listed{{object["hash"].asString(), object["name"].asString(), object["content_type"].asString(),
                   object["last_modified"].asString(), narrowed},
                  bytes};
}

// All of the answer's objects, or none.
std::optional<std::vector<Listed>> parseList(const std::string& text) {
    const Json::Value answer = fromString(text).value_or(Json::nullValue);
    if (!answer.isObject() || !(answer["data"].isArray() || answer["data"].isNull())) {
        return std::nullopt;
    }
    std::vector<Listed> objects;
    for (const Json::Value& listed : answer["data"]) {
        auto object = parseListed(listed);
        if (!object) {
            return std::nullopt;
        }
        objects.push_back(std::move(*object));
    }
    return objects;
}

bool isReceivable(const Listed& object) {
    return OR_LOG(object.bytes <= largestPackage(),
                  "Error: [%s] is listed with %" PRIu64 " bytes, more than the %" PRIu64 " of any backup",
                  object.meta.name.c_str(), object.bytes, largestPackage());
}

bool canReceive(const Listed& object, const std::string& localPath, ConfigCloudHelperError& err) {
    if (!isReceivable(object)) {
        err = kCloudAborted;
        return false;
    }
    constexpr int kMebibyteShift = 20;
    const uint64_t needMiB = (object.bytes >> kMebibyteShift) + 1 + kUnpackReserveMiB;
    if (QORVBkpHasEnoughSpace(localPath.c_str(), static_cast<int>(needMiB)) != 0) {
        LOG_ERROR("Error: [%s] is listed with %" PRIu64 " bytes, more than [%s] has free beyond the reserve of %d MiB",
                  object.meta.name.c_str(), object.bytes, localPath.c_str(), kUnpackReserveMiB);
        err = kCloudLocalFile;
        errno = ENOSPC;
        return false;
    }
    return true;
}

bool parseKmsResult(const std::string& text, std::string& result) {
    const Json::Value answer = fromString(text).value_or(Json::nullValue);
    if (!answer.isObject() || !answer["data"].isObject() || !answer["data"]["result"].isString()) {
        return false;
    }
    result = answer["data"]["result"].asString();
    return true;
}

}  // namespace

/// One try at a request, on a connection of its own.
class ConfigCloudHelper::Attempt {
public:
    explicit Attempt(long timeout) : _timeout(timeout > 0 ? timeout : kDefaultTimeout), _timeLimit(timeLimit()) {}

    const RequestOutcome& outcome() const { return _outcome; }

    bool _list(const Headers& headers, std::vector<Listed>& out, int& count) {
        constexpr size_t kLongestCount = 19;
        if (!_open(__func__, listUrl(), headers) || !_set(OPTION(CURLOPT_POSTFIELDS), "") || !_perform(kHttpOk)) {
            return false;
        }
        if (const auto stated = headerValue(_answerHeaders, "count: ", kLongestCount)) {
            count = leadingInt(stated->c_str());
        }
        auto objects = parseList(_answerBody.data);
        if (!OR_LOG(objects, "response format of the list is incorrect")) {
            return false;
        }
        out.insert(out.end(), std::make_move_iterator(objects->begin()), std::make_move_iterator(objects->end()));
        return true;
    }

    bool _head(const std::string& name, const Headers& headers, HeadMeta& meta) {
        constexpr size_t kLongestEncType = 19;
        constexpr size_t kLongestHash = 32;
        if (!_open(__func__, objectUrl(name), headers) || !_set(OPTION(CURLOPT_NOBODY), 1L) ||
            !_perform(kHttpNoContent)) {
            return false;
        }
        meta.encType = headerValue(_answerHeaders, "enc-type: ", kLongestEncType).value_or(meta.encType);
        meta.hash = headerValue(_answerHeaders, "hash: ", kLongestHash).value_or(meta.hash);
        return true;
    }

    bool _upload(const std::string& name, const std::string& localPath, const Headers& headers) {
        return _open(__func__, objectUrl(name), headers) && _attach(localPath) && _perform(kHttpNoContent);
    }

    /// The object as the store lists it.
    bool _find(const std::string& name, const Headers& headers, Listed& object) {
        std::vector<Listed> objects;
        int count = 0;
        if (!_list(headers, objects, count)) {
            return false;
        }
        const auto found = std::ranges::find(objects, name, [](const Listed& listed) { return listed.meta.name; });
        if (!OR_LOG(found != objects.end(), "Error: the store lists no object [%s]", name.c_str())) {
            return false;
        }
        object = *found;
        return true;
    }

    /// Writes the object into file, which is emptied first. A success proves it the listed object.
    bool _download(const Listed& object, const Headers& headers, int file, const std::string& localPath) {
        if (ftruncate(file, 0) != 0 || lseek(file, 0, SEEK_SET) != 0) {
            LOG_ERROR("failed to fopen [%s], errno[%d], %m", localPath.c_str(), errno);
            return _endWith(CURLE_WRITE_ERROR);
        }
        if (!_open(__func__, objectUrl(object.meta.name), headers)) {
            return false;
        }
        _sink.emplace(DownloadSink{.curl = _curl.get(), .fd = file, .listedBytes = object.bytes});
        if (!_set(OPTION(CURLOPT_WRITEFUNCTION), download_callback) || !_set(OPTION(CURLOPT_WRITEDATA), &*_sink) ||
            !_perform(kHttpOk)) {
            return false;
        }
        std::string md5;
        return OR_LOG(_sink->written == object.bytes,
                      "Error: [%s] came with %" PRIu64 " bytes, not the %" PRIu64 " listed", object.meta.name.c_str(),
                      _sink->written, object.bytes) &&
               OR_LOG(ConfigAutoBackupCommon::getFileMD5Hex(localPath, md5) && md5 == object.meta.hash,
                      "Error: the checksum [%s] of [%s] is not the listed [%s]", md5.c_str(), object.meta.name.c_str(),
                      object.meta.hash.c_str());
    }

    bool _delete(const std::string& name, const Headers& headers) {
        return _open(__func__, objectUrl(name), headers) && _set(OPTION(CURLOPT_CUSTOMREQUEST), "DELETE") &&
               _perform(kHttpNoContent);
    }

    bool _KMSCrypt(const Headers& headers, const Json::Value& body, std::string& result) {
        const std::string text = toString(body) + '\n';
        return _open(__func__, kKmsUrl, headers) && _set(OPTION(CURLOPT_POSTFIELDS), text.c_str()) &&
               _perform(kHttpOk, ",") &&
               OR_LOG(parseKmsResult(_answerBody.data, result), "response format form KMS is incorrect");
    }

private:
    bool _endWith(CURLcode code) {
        _outcome.curlCode = code;
        return code == CURLE_OK;
    }

    const char* _reason() const { return curl_easy_strerror(static_cast<CURLcode>(_outcome.curlCode)); }

    template <class Value>
    bool _set(CURLoption option, const char* optionName, Value value) {
        return OR_LOG(_endWith(curl_easy_setopt(_curl.get(), option, value)),
                      "failed to curl_easy_setopt in [%s], opt [%s], [%d] [%s]", _name, optionName, _outcome.curlCode,
                      _reason());
    }

    bool _open(const char* name, const std::string& url, const Headers& headers) {
        _name = name;
        _curl.reset(curl_easy_init());
        if (!_curl) {
            LOG_ERROR("failed to curl_easy_init in %s", _name);
            return false;
        }
        for (const auto& [key, value] : headers) {
            curl_slist* first = curl_slist_append(_requestHeaders.get(), (key + ": " + value).c_str());
            if (!first) {
                throw std::bad_alloc();
            }
            if (!_requestHeaders) {
                _requestHeaders.reset(first);
            }
        }
        // The body is received even where it is not used: libcurl would print it to the caller's standard output.
        return _set(OPTION(CURLOPT_URL), url.c_str()) && _set(OPTION(CURLOPT_HTTPHEADER), _requestHeaders.get()) &&
               _set(OPTION(CURLOPT_HEADERFUNCTION), write_callback) &&
               _set(OPTION(CURLOPT_HEADERDATA), &_answerHeaders) &&
               _set(OPTION(CURLOPT_WRITEFUNCTION), write_callback) && _set(OPTION(CURLOPT_WRITEDATA), &_answerBody) &&
               _set(OPTION(CURLOPT_CONNECTTIMEOUT), _timeout) && _set(OPTION(CURLOPT_TIMEOUT), _timeLimit) &&
               _set(OPTION(CURLOPT_LOW_SPEED_LIMIT), 1L) && _set(OPTION(CURLOPT_LOW_SPEED_TIME), _timeout) &&
               _set(OPTION(CURLOPT_PROTOCOLS_STR), "https") && _set(OPTION(CURLOPT_REDIR_PROTOCOLS_STR), "https");
    }

    bool _attach(const std::string& path) {
        _outcome = {};
        _form.reset(curl_mime_init(_curl.get()));
        curl_mimepart* part = _form ? curl_mime_addpart(_form.get()) : nullptr;
        return OR_LOG(_form, "failed to curl_mime_init in _upload") &&
               OR_LOG(part, "failed to curl_mime_addpart in _upload") &&
               OR_LOG(_endWith(curl_mime_name(part, "upload")) && _endWith(curl_mime_filedata(part, path.c_str())),
                      "failed to attach [%s] in _upload [%d] [%s]", path.c_str(), _outcome.curlCode, _reason()) &&
               _set(OPTION(CURLOPT_MIMEPOST), _form.get());
    }

    // A handler of ours refused more: a peer that sends without end gets the same answer each time, so this is an
    // abort, which is not tried again.
    CURLcode _cutShort(CURLcode code) const {
        if (code != CURLE_WRITE_ERROR) {
            return code;
        }
        if (_answerHeaders.isTooLong || _answerBody.isTooLong || (_sink && _sink->errorPage.isTooLong)) {
            LOG_ERROR("Error: the answer in %s is longer than %zu bytes", _name, kLongestAnswer);
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (_sink && _sink->isPastSize) {
            LOG_ERROR("Error: the object in %s is longer than the %" PRIu64 " bytes listed", _name, _sink->listedBytes);
            return CURLE_ABORTED_BY_CALLBACK;
        }
        return code;
    }

    bool _perform(long expectedStatus, const char* afterCode = "") {
        return OR_LOG(_endWith(_cutShort(curl_easy_perform(_curl.get()))),
                      "failed to curl_easy_perform in %s [%d]%s [%s]", _name, _outcome.curlCode, afterCode,
                      _reason()) &&
               OR_LOG(_endWith(curl_easy_getinfo(_curl.get(), CURLINFO_RESPONSE_CODE, &_outcome.status)),
                      "failed to curl_easy_getinfo in %s [%d]%s [%s]", _name, _outcome.curlCode, afterCode,
                      _reason()) &&
               OR_LOG(_outcome.status == expectedStatus, "bad status code [%ld]", _outcome.status);
    }

    long _timeout;
    long _timeLimit;
    const char* _name = "";
    RequestOutcome _outcome;
    CallBackData _answerHeaders;
    CallBackData _answerBody;
    std::optional<DownloadSink> _sink;
    Owned<curl_slist, curl_slist_free_all> _requestHeaders;
    Owned<curl_mime, curl_mime_free> _form;
    Owned<CURL, curl_easy_cleanup> _curl;  // Last, so that it goes before all that it points to.
};

ConfigKfgMeta::ConfigKfgMeta() = default;

ConfigKfgMeta::ConfigKfgMeta(const std::string& hash_, const std::string& name_, const std::string& content_type_,
                             const std::string& last_modified_, uint32_t bytes_)
    : hash(hash_), name(name_), content_type(content_type_), last_modified(last_modified_), bytes(bytes_) {}

ConfigCloudHelper::ConfigCloudHelper() {
    curl_global_init(CURL_GLOBAL_ALL);
}

ConfigCloudHelper::~ConfigCloudHelper() {
    curl_global_cleanup();
}

void ConfigCloudHelper::setConnTimeout(long seconds) {
    connTimeout = seconds;
}

void ConfigCloudHelper::setRetryHook(const RetryWrapper& hooks) try {
    onStart = hooks.onStart;
    canRetry = hooks.canRetry;
} catch (...) {
    logException();
}

bool ConfigCloudHelper::_retryDecorator(const char* name, const std::function<bool(Attempt&)>& request,
                                        ConfigCloudHelperError& err, bool isFirstRequest) const {
    if (onStart && isFirstRequest) {
        onStart();
    }
    for (size_t retries = 0;; ++retries) {
        std::optional<Attempt> attempt(connTimeout);
        if (request(*attempt)) {
            err = kCloudOk;
            return true;
        }
        const RequestOutcome outcome = attempt->outcome();
        attempt.reset();  // No connection stays open through the pause.
        if (retries == kRetryPauses.size() || (canRetry && !canRetry()) || !outcome.isRetryable()) {
            err = outcome.error();
            return false;
        }
        LOG_ERROR("WARN: %s need retry #%zu, curl code[%d], status code[%ld]", name, retries + 1, outcome.curlCode,
                  outcome.status);
        BRIKCSleep(kRetryPauses[retries]);
    }
}

bool ConfigCloudHelper::List(const Headers& headers, std::vector<ConfigKfgMeta>& out, int& count,
                             ConfigCloudHelperError& err) try {
    std::vector<Listed> objects;
    const auto request = [&](Attempt& attempt) {
        objects.clear();
        return attempt._list(headers, objects, count);
    };
    if (!canSendToStore(headers, err) || !_retryDecorator("List", request, err)) {
        return false;
    }
    for (Listed& object : objects) {
        if (isReceivable(object)) {
            out.push_back(std::move(object.meta));
        }
    }
    return true;
} catch (...) {
    return failOnException(false);
}

bool ConfigCloudHelper::Head(const std::string& name, const Headers& headers, HeadMeta& meta,
                             ConfigCloudHelperError& err) try {
    const auto request = [&](Attempt& attempt) { return attempt._head(name, headers, meta); };
    return canSend(name, headers, err) && _retryDecorator("Head", request, err);
} catch (...) {
    return failOnException(false);
}

bool ConfigCloudHelper::Upload(const std::string& name, const std::string& localPath, const Headers& headers,
                               ConfigCloudHelperError& err) try {
    const auto request = [&](Attempt& attempt) { return attempt._upload(name, localPath, headers); };
    return canSend(name, headers, err) && _retryDecorator("Upload", request, err);
} catch (...) {
    return failOnException(false);
}

bool ConfigCloudHelper::Download(const std::string& name, const std::string& localPath, const Headers& headers,
                                 ConfigCloudHelperError& err) try {
    if (!canSend(name, headers, err)) {
        return false;
    }
    FileDescriptor file(open(localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPublicFile));
    if (!file) {
        LOG_ERROR("failed to fopen [%s], errno[%d], %m", localPath.c_str(), errno);
        err = kCloudLocalFile;
        return false;
    }
    // The list gives the size at which the download stops, and the checksum that proves it.
    Listed object;
    const auto find = [&](Attempt& attempt) { return attempt._find(name, headers, object); };
    const auto request = [&](Attempt& attempt) { return attempt._download(object, headers, file.get(), localPath); };
    if (!_retryDecorator("List", find, err) || !canReceive(object, localPath, err) ||
        !_retryDecorator("Download", request, err, false)) {
        return false;
    }
    if (!file.close()) {
        LOG_ERROR("failed to close [%s], errno[%d], %m", localPath.c_str(), errno);
        err = kCloudLocalFile;
        return false;
    }
    return true;
} catch (...) {
    return failOnException(false);
}

bool ConfigCloudHelper::Delete(const std::string& name, const Headers& headers, ConfigCloudHelperError& err) try {
    const auto request = [&](Attempt& attempt) { return attempt._delete(name, headers); };
    return canSend(name, headers, err) && _retryDecorator("Delete", request, err);
} catch (...) {
    return failOnException(false);
}

bool ConfigCloudHelper::KMSCrypt(Headers headers, const Json::Value& body, std::string& result,
                                 ConfigCloudHelperError& err) try {
    const auto request = [&](Attempt& attempt) { return attempt._KMSCrypt(headers, body, result); };
    return canSend(headers, err) && _retryDecorator("KMSCrypt", request, err);
} catch (...) {
    return failOnException(false);
}
