#include <algorithm>

#include <qorv/file.h>
#include <qorv/process.h>
#include <qorv/relay.h>

#include <qorvconf-backup/service/hopbridge.h>

#include "run/before_restore.h"
#include "settings/settings_record.h"
#include "settings/whole_file.h"
#include "util/file.h"
#include "util/json.h"
#include "util/outcome.h"

using namespace confbkp;
using QORV::Relay::RelaydConf;

namespace {

using StoredJson = Answer<Json::Value>;

constexpr FileRow kServices{"HOPBRIDGE_service", "/usr/qorv/etc/qorvrelayd/services.conf"};
constexpr FileRow kMisc{"HOPBRIDGE_misc", "/usr/qorv/etc/qorvrelayd/misc.conf"};
constexpr FileRow kMain{"HOPBRIDGE_config", "/usr/qorv/etc/qorvrelayd/qorvrelayd.conf"};
constexpr FileRow kFiles[] = {kServices, kMisc, kMain};

bool loadJson(const std::string& path, Json::Value& out, Where where = Where()) {
    if (!BRIKCFileExist(path.c_str())) {
        return false;
    }
    auto value = fromFile(path);
    if (!value) {
        LOG_ERROR_AT(where, "Failed to read %s", path.c_str());
        return false;
    }
    out = std::move(*value);
    return true;
}

bool readAsCompactJson(const std::string& path, std::string& out, Where where) {
    Json::Value value;
    if (!loadJson(path, value, where)) {
        return false;
    }
    out = toString(value);
    return true;
}

StoredJson storedJson(_tag_qorv_confbkp* h, const char* key) {
    Json::Value content;
    const auto parse = [&](const std::string& text) {
        auto value = fromString(text);
        if (!value) {
            LOG_ERROR("json parse failed: %s[%s]", kConfigTable, key);
            return false;
        }
        content = std::move(*value);
        return true;
    };
    return readRows(h, key, parse).transform([&content](std::monostate) { return std::move(content); });
}

// What decides whether the relay stays on, and the one setting of this system that the restored configuration keeps.
// A note keeps the verbosity only so that notes that earlier runs left still read.
struct RelayState {
    std::string alias;
    bool isEnabled = false;
    bool isVerbose = false;
};

RelayState stateOf(const RelaydConf& conf) {
    return {conf.alias.GetAliasName(), conf.GetEnableConf(), conf.isVerbose};
}

std::string toText(const RelayState& state) {
    Json::Value noted;
    noted["alias"] = state.alias;
    noted["enable"] = state.isEnabled;
    noted["verbose"] = state.isVerbose;
    return toString(noted);
}

std::optional<RelayState> fromText(const std::string& text) {
    const auto noted = fromString(text);
    if (!noted || !noted->isObject() || !(*noted)["alias"].isString() || !(*noted)["enable"].isBool() ||
        !(*noted)["verbose"].isBool()) {
        return std::nullopt;
    }
    return RelayState{(*noted)["alias"].asString(), (*noted)["enable"].asBool(), (*noted)["verbose"].asBool()};
}

RelaydConf currentConfiguration() {
    RelaydConf live(kMain.path);
    if (Json::Value values; loadJson(kMain.path, values) && !live.Overwrite(values)) {
        LOG_ERROR("Failed to overwrite current relayd config");
    }
    return live;
}

// A restore that died may have written the backup's configuration already, which would then look like this system's
// own: the relay is judged also as it was before the first of the restores since the last one that ended.
std::optional<RelayState> notedConfiguration(const RelayState& live) {
    const auto noted = stateBeforeRestore("relay configuration", toText(live));
    if (!noted) {
        return std::nullopt;
    }
    auto state = fromText(*noted);
    if (!state) {
        LOG_ERROR("The relay configuration noted before the restore is damaged");
    }
    return state;
}

// A dead run wrote the verbosity that it found, so the live one is this system's own.
bool restoreMain(const Json::Value& values, const RelayState& live, RelaydConf& restored) {
    const bool isTaken = restored.Overwrite(values);
    if (!isTaken) {
        LOG_ERROR("Failed to overwrite relayd config");
    }
    restored.isVerbose = live.isVerbose;
    if (!restored.WriteConfig()) {
        LOG_ERROR("Failed to write relayd config to file");
        return false;
    }
    return isTaken;
}

bool restorePlain(const Json::Value& values, const FileRow& file, const char* description) {
    if (!toFile(values, file.path, kSecretFile)) {
        LOG_ERROR("Failed to write %s config", description);
        return false;
    }
    return true;
}

bool staysOnUnder(const RelayState& state, const RelaydConf& restored) {
    return restored.alias.GetAliasName() == state.alias && state.isEnabled && restored.GetEnableConf();
}

// The backup's alias may belong to another appliance, and a restore never opens this one to the relay: it stays on
// only where it is on under the restored alias now and was so before the restore. A relay that may still be open is
// a failure.
bool switchOffUnlessUnchanged(const RelayState& live, const RelayState& noted, const RelaydConf& restored) {
    if (staysOnUnder(live, restored) && staysOnUnder(noted, restored)) {
        return true;
    }
    return OR_LOG(BRIKCExecl("/usr/qorv/sbin/qorvrelayd", kExecFlags, "--hopbridge", "off", nullptr) == 0,
                  "failed to turn off hopbridge");
}

bool restoreFiles(const StoredJson& main, const StoredJson& misc, const StoredJson& services) {
    const RelayState live = stateOf(currentConfiguration());
    const auto noted = notedConfiguration(live);
    if (!noted) {
        return false;
    }
    RelaydConf restored(kMain.path);
    return allSucceeded({!main.isFound() || restoreMain(*main, live, restored),
                         !misc.isFound() || restorePlain(*misc, kMisc, "misc"),
                         !services.isFound() || restorePlain(*services, kServices, "service"),
                         switchOffUnlessUnchanged(live, *noted, restored)});
}

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): callers link against this signature.
bool QORVConfbkpHopbridgeLoadJSON(std::string path, Json::Value& out) try { return loadJson(path, out); } catch (...) {
    return failOnException(false);
}

bool QORVConfbkpHopbridgeQuery(_tag_qorv_confbkp* h, const char* key, Json::Value& out) try {
    return moveFound(storedJson(h, key), out);
} catch (...) {
    return failOnException(false);
}

bool QORVConfbkpHopbridgeIsSupported(_tag_qorv_confbkp* h) try {
    const auto isStored = [h](const FileRow& file) { return storedJson(h, file.key).isFound(); };
    return isStored(kMain) || isStored(kMisc) || isStored(kServices);
} catch (...) {
    return failOnException(false);
}

int QORVConfbkpHopbridgeExport(_tag_qorv_confbkp* h) try {
    return exportFiles(h, kFiles, readAsCompactJson);
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpHopbridgeImport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    const StoredJson stored[] = {storedJson(h, kMain.key), storedJson(h, kMisc.key), storedJson(h, kServices.key)};
    const auto& [main, misc, services] = stored;
    if (std::ranges::any_of(stored, &StoredJson::isFound) && !restoreFiles(main, misc, services)) {
        return -1;
    }
    return std::ranges::any_of(stored, &StoredJson::isUnknown) ? -1 : 0;
} catch (...) {
    return failOnException(-1);
}

namespace QORV::Backup {

ConfListResult QORVConfbkpHopbridgeList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) try {
    return listByRows(storedJson(h, kMain.key), storedJson(h, kMisc.key), storedJson(h, kServices.key));
} catch (...) {
    return failOnException(kListError);
}

}  // namespace QORV::Backup
