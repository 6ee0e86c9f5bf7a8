#include "service/network_common.h"

#include <algorithm>
#include <stdexcept>

#include "settings/settings_record.h"
#include "util/json.h"
#include "util/strings.h"
#include "util/value_rules.h"

namespace confbkp {
namespace {

struct LoggedFailure : std::runtime_error {
    LoggedFailure() : std::runtime_error("") {}
};

struct MissingRow : LoggedFailure {};

}  // namespace

Json::Value QueryConfig(_tag_qorv_confbkp* h, const std::string& key) {
    const auto rows = query(h, Sql("SELECT value FROM %Q WHERE key = %Q;", kConfigTable, key));
    if (!rows) {
        throw LoggedFailure();
    }
    if (rows->empty()) {
        LOG_AT_LEVEL(1, Where(), "There is no '%s' config in the backup file.", key.c_str());
        throw MissingRow();
    }
    const char* text = rows->front()["value"];
    if (!text) {
        LOG_ERROR("Failed to get config from query result.");
        throw LoggedFailure();
    }
    auto settings = fromString(text);
    if (!settings) {
        LOG_ERROR("Failed to parse as Json value: %s[%s]", kConfigTable, key.c_str());
        throw LoggedFailure();
    }
    return std::move(*settings);
}

QORV::Backup::ConfListResult listConfig(_tag_qorv_confbkp* h, const std::string& key) noexcept try {
    QueryConfig(h, key);
    return QORV::Backup::kListPresent;
} catch (const MissingRow&) {
    return QORV::Backup::kListAbsent;
} catch (...) {
    return QORV::Backup::kListError;
}

void ExportJsonConfig(_tag_qorv_confbkp* h, const std::string& key, const JsonExporter& exporter) {
    if (!checkParameters(h)) {
        throw LoggedFailure();
    }
    SettingBatch batch;
    batch.add(key, toString(exporter()));
    if (!batch.write(h)) {
        LOG_ERROR("Fail to write into the backup DB.");
        throw LoggedFailure();
    }
}

void ImportJsonConfig(_tag_qorv_confbkp* h, const std::string& key, const JsonImporter& importer,
                      const ImportHook& preHook, const ImportHook& postHook) {
    if (!checkParameters(h)) {
        throw LoggedFailure();
    }
    const Json::Value settings = QueryConfig(h, key);
    preHook();
    importer(settings);
    postHook();
}

int jsonRoutine(const std::function<void()>& step, const char* failure, Where where) noexcept try {
    step();
    return 0;
} catch (...) {
    if (failure) {
        LOG_ERROR_AT(where, "%s: %s", failure, exceptionText());
    }
    return -1;
}

Json::Value ToJsonExport(const std::function<void(BRIKSZHASH**)>& filler) {
    StringHash hash;
    filler(hash.out());
    Json::Value object(Json::objectValue);
    for (const char* key : hash.keys()) {
        object[key] = hash.find(key);
    }
    return object;
}

void ToJsonImport(const Json::Value& object, const std::function<void(BRIKSZHASH*)>& consumer) {
    // Anything else would reach the platform as a hash with settings missing, and wipe them there.
    if (!object.isObject() || !std::all_of(object.begin(), object.end(), std::mem_fn(&Json::Value::isString))) {
        throw std::runtime_error("Failed to setup BRIKSZHASH.");
    }
    StringHash hash;
    for (const std::string& key : object.getMemberNames()) {
        hash.set(key, object[key].asString());
    }
    consumer(hash.get());
}

Json::Value withPlainInterfaceKeys(const Json::Value& settings, const char* what) {
    if (!settings.isObject()) {
        return settings;
    }
    Json::Value kept(Json::objectValue);
    for (const std::string& key : settings.getMemberNames()) {
        if (isValueOf(ValueKind::PlainName, key, what)) {
            kept[key] = settings[key];
        }
    }
    return kept;
}

}  // namespace confbkp
