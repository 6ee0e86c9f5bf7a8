#define ZLIB_CONST
#include <boost/algorithm/hex.hpp>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include <qorv/w3.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/portal.h>

#include "settings/config_rows.h"
#include "settings/whole_file.h"
#include "util/json.h"
#include "util/outcome.h"
#include "util/strings.h"
#include "util/text_limit.h"
#include "util/value_rules.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr size_t kWindowSize = 32768;
// The longest text of a list, which an export refuses to write and a restore to inflate, so that a crafted stream
// cannot fill the memory. The platform sets no limit of its own; this one lies far above any real list (26,000 rules
// take about 5 MiB).
constexpr size_t kLargestStore = kLargestStoredText;
constexpr char kUuid[] = "UUID";
constexpr char kName[] = "name";
constexpr char kBackend[] = "backend";
constexpr char kHeaders[] = "headers";

// Runs the whole input through deflate or inflate. Anything short of the stream's end is an error, and so is an
// output past the limit.
std::string pump(z_stream& stream, int (*step)(z_streamp, int), int flush, const std::string& input,
                 const std::string& direction, size_t limit = SIZE_MAX) {
    stream.next_in = reinterpret_cast<const Bytef*>(input.data());
    stream.avail_in = input.size();
    std::string output;
    int code = Z_OK;
    while (code == Z_OK) {
        output.resize(stream.total_out + kWindowSize);
        stream.next_out = reinterpret_cast<Bytef*>(&output[stream.total_out]);
        stream.avail_out = kWindowSize;
        code = step(&stream, flush);
        if (stream.total_out > limit) {
            throw std::runtime_error("the " + direction + " goes past " + std::to_string(limit) + " bytes");
        }
    }
    if (code != Z_STREAM_END) {
        throw std::runtime_error("Exception during zlib " + direction + ": (" + std::to_string(code) + ") " +
                                 (stream.msg ? stream.msg : zError(code)));
    }
    output.resize(stream.total_out);
    return output;
}

std::string CompressData(const std::string& text) {
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("deflateInit failed while compressing.");
    }
    const ScopeExit end([&stream] { deflateEnd(&stream); });
    return pump(stream, deflate, Z_FINISH, text, "compression");
}

std::string DecompressData(const std::string& bytes) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        throw std::runtime_error("inflateInit failed while decompressing.");
    }
    const ScopeExit end([&stream] { inflateEnd(&stream); });
    // With Z_FINISH, inflate would report a full window as an error.
    return pump(stream, inflate, Z_NO_FLUSH, bytes, "decompression", kLargestStore);
}

// Carries one list of the web server as one row. The row's value is a zlib stream, which can hold zero bytes, so it
// goes into SQL in hexadecimal and is read back whole.
class PortalJsonStoreBackup {
public:
    virtual ~PortalJsonStoreBackup() = default;

    virtual std::string GetKey() = 0;
    virtual Json::Value GetData() = 0;
    /// Merges a backup's list into the live one.
    virtual int SetData(const Json::Value& data, bool overwrite) = 0;

    virtual qorvw3::Result<ConfListResult, std::string> FindSetting(_tag_qorv_confbkp* h);
    virtual int Import(_tag_qorv_confbkp* h);
    virtual int Export(_tag_qorv_confbkp* h);
};

qorvw3::Result<ConfListResult, std::string> PortalJsonStoreBackup::FindSetting(_tag_qorv_confbkp* h) {
    const Sql sql("SELECT * FROM '%q';", kConfigTable);
    const auto rows = OR_LOG(h, "Parameter error!") ? query(h, sql) : std::nullopt;
    if (!rows) {
        return {kListError};
    }
    const std::string key = GetKey();
    ConfListResult notFound = kListAbsent;
    for (const Row& row : *rows) {
        const bool isOurs = key == orEmpty(row["key"]);
        const auto value = row.whole("value");
        if (!row["key"] || !value) {
            LOG_ERROR("Got a bad key %s & value %s", shownKey(row), value ? kHidden : "(null)");
            notFound = isOurs ? kListError : notFound;
        } else if (isOurs) {
            return {kListPresent, std::string(*value)};
        }
    }
    return {notFound};
}

int PortalJsonStoreBackup::Import(_tag_qorv_confbkp* h) try {
    const auto [found, bytes] = FindSetting(h);
    if (found != kListPresent) {
        return found == kListAbsent ? 0 : -1;
    }
    const auto data = fromString(DecompressData(bytes));
    if (!data) {
        throw std::runtime_error("the text is not JSON");
    }
    // Peers store an empty list as null or as an object: nothing to apply.
    if (data->isNull() || data->isObject()) {
        return 0;
    }
    if (!data->isArray()) {
        throw std::runtime_error("the text is no list");
    }
    return SetData(*data, ConfBkpIsOverwrite(h) == 1);
} catch (const std::exception& failure) {
    LOG_ERROR("Failed to decompress data, %s", failure.what());
    return -1;
}

int PortalJsonStoreBackup::Export(_tag_qorv_confbkp* h) try {
    if (!OR_LOG(h, "Parameter error!")) {
        return -1;
    }
    const std::string text = toString(GetData());
    if (text.size() > kLargestStore) {
        LOG_ERROR("The list [%s] takes %zu bytes, more than the %zu that a restore takes", GetKey().c_str(),
                  text.size(), kLargestStore);
        return -1;
    }
    const std::string digits = boost::algorithm::hex(CompressData(text));
    if (!execute(h, Sql("insert into %q values('%q',X'%q')", kConfigTable, GetKey(), digits))) {
        LOG_ERROR("Fail to write into db");
        return -1;
    }
    return 0;
} catch (const std::exception& failure) {
    LOG_ERROR("Failed to compress data, %s", failure.what());
    return -1;
}

class ReverseProxyJsonStoreBackup final : public PortalJsonStoreBackup {
public:
    std::string GetKey() override { return "w3_rproxy"; }
    Json::Value GetData() override { return qorvw3::ReverseProxy(qorvw3::Engine()).index(); }
    int SetData(const Json::Value& data, bool overwrite) override;
};

// The server connects to the backend and sends each header as a line of its own, so a rule whose backend is not an
// http or https URL, or whose header would end its line early, is left out. A member that a rule lacks is the server's
// default.
bool isBackendUrl(const Json::Value& rule, const std::string& what) {
    const Json::Value& backend = rule[kBackend];
    return !rule.isMember(kBackend) ||
           isValueOf(ValueKind::HttpUrl, backend.isString() ? backend.asString() : "", ("backend of " + what).c_str());
}

bool isHeaderLine(const std::string& name, const Json::Value& value, const std::string& what) {
    // A header's name ends at its colon.
    return OR_LOG(name.find(':') == std::string::npos, "The name of a %s in the backup holds a colon", what.c_str()) &&
           isValueOf(ValueKind::Field, name, ("name of a " + what).c_str()) &&
           OR_LOG(value.isString(), "The value of a %s in the backup is no text", what.c_str()) &&
           isValueOf(ValueKind::Line, value.asString(), ("value of a " + what).c_str());
}

bool areHeaderLines(const Json::Value& rule, const std::string& what) {
    if (!rule.isMember(kHeaders)) {
        return true;
    }
    const Json::Value& headers = rule[kHeaders];
    if (!headers.isObject()) {
        LOG_ERROR("The headers of %s in the backup are not names with values", what.c_str());
        return false;
    }
    const auto names = headers.getMemberNames();
    return std::ranges::all_of(
        names, [&](const std::string& name) { return isHeaderLine(name, headers[name], "header of " + what); });
}

bool isSafeRule(const Json::Value& rule, const std::string& uuid) {
    const std::string what = "reverse-proxy rule [" + uuid + "]";
    return rule.isObject() && isBackendUrl(rule, what) && areHeaderLines(rule, what);
}

int ReverseProxyJsonStoreBackup::SetData(const Json::Value& data, bool overwrite) {
    qorvw3::ReverseProxy proxy{qorvw3::Engine()};
    std::set<std::string> liveUuids;
    for (const Json::Value& rule : proxy.index()) {
        liveUuids.insert(rule[kUuid].asString());
    }
    Outcome outcome;
    for (const Json::Value& rule : data) {
        const std::string uuid = rule[kUuid].asString();
        const bool isLive = liveUuids.contains(uuid);
        if (isLive && !overwrite) {
            continue;
        }
        if (!outcome.note(isSafeRule(rule, uuid))) {
            LOG_ERROR("Refused proxy %s", uuid.c_str());
        } else if (!isLive) {
            const int code = proxy.createWithId(rule, uuid);
            outcome.note(OR_LOG(code == 0, "Failed to create proxy %s, %d", uuid.c_str(), code));
        } else {
            const int code = proxy.update(rule);
            outcome.note(OR_LOG(code == 0, "Failed to update proxy %s, %d", uuid.c_str(), code));
        }
    }
    if (!proxy.Set()) {
        LOG_ERROR("Failed to set reverse proxy");
        return -1;
    }
    return outcome.result();
}

class AccessControlJsonStoreBackup final : public PortalJsonStoreBackup {
public:
    std::string GetKey() override { return "w3_acl_profile"; }
    Json::Value GetData() override { return qorvw3::AccessControl(qorvw3::Engine()).index(); }
    int SetData(const Json::Value& data, bool overwrite) override;
};

int AccessControlJsonStoreBackup::SetData(const Json::Value& data, bool overwrite) {
    qorvw3::AccessControl control{qorvw3::Engine()};
    std::map<std::string, std::string> liveUuids;
    for (const Json::Value& profile : control.index()) {
        liveUuids[profile[kName].asString()] = profile[kUuid].asString();
    }
    Outcome outcome;
    for (Json::Value profile : data) {
        const std::string name = profile.get(kName, "").asString();
        if (const auto live = liveUuids.find(name); live == liveUuids.end()) {
            profile.removeMember(kUuid);
            outcome.note(OR_LOG(control.create(profile), "Failed to create access control profile %s", name.c_str()));
        } else if (overwrite) {
            profile[kUuid] = live->second;
            outcome.note(OR_LOG(control.update(profile), "Failed to update access control profile %s", name.c_str()));
        }
    }
    if (!control.Set()) {
        LOG_ERROR("Failed to set access control profile");
        return -1;
    }
    return outcome.result();
}

}  // namespace

int QORVConfbkpReverseProxySettingExport(_tag_qorv_confbkp* h) try {
    return ReverseProxyJsonStoreBackup().Export(h);
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpReverseProxySettingImport(_tag_qorv_confbkp* h) try {
    return ReverseProxyJsonStoreBackup().Import(h);
} catch (...) {
    return failOnException(-1);
}

ConfListResult QORVConfbkpReverseProxySettingList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) try {
    return ReverseProxyJsonStoreBackup().FindSetting(h).code;
} catch (...) {
    return failOnException(kListError);
}

int QORVConfbkpACLSettingExport(_tag_qorv_confbkp* h) try {
    return AccessControlJsonStoreBackup().Export(h);
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpACLSettingImport(_tag_qorv_confbkp* h) try {
    return AccessControlJsonStoreBackup().Import(h);
} catch (...) {
    return failOnException(-1);
}

ConfListResult QORVConfbkpACLSettingList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) try {
    return AccessControlJsonStoreBackup().FindSetting(h).code;
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
