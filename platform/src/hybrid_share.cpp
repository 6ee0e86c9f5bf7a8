// The web API of the hybrid cloud share package, which answers only while the package runs.

#include <qorv/file.h>
#include <qorv/systemd.h>
#include <standin/files.h>
#include <standin/hybrid_share.h>
#include <standin/webapi.h>

using namespace standin;

namespace {

constexpr char kApi[] = "QORV.Z9FS.Conf";

using Answer = std::optional<Json::Value>;

// Nothing when the request cannot be served.
std::optional<std::string> copyInBackup(const Json::Value& params) {
    const Json::Value& folder = params["conf_tmp_dir"];
    if (QORVSystemdActiveStatusGet(kHybridShareUnit) != 1 || !folder.isString() ||
        !BRIKCFileCheckDir(folder.asCString())) {
        return std::nullopt;
    }
    return folder.asString() + "/z9share.json";
}

// Without a source there is nothing to carry over, which is no failure.
Answer carry(const std::string& source, const std::string& target) {
    if (BRIKCFileExist(source.c_str())) {
        const auto config = readFile(source);
        if (!config || !parseJson(*config).isObject() || !writeFile(target, *config, 0600)) {
            return std::nullopt;
        }
    }
    return Json::objectValue;
}

Answer exportConfig(const Json::Value& params) {
    const auto copy = copyInBackup(params);
    return copy ? carry(kHybridShareConfig, *copy) : std::nullopt;
}

Answer importConfig(const Json::Value& params) {
    const auto copy = copyInBackup(params);
    return copy ? carry(*copy, kHybridShareConfig) : std::nullopt;
}

const WebMethod kExport(kApi, 1, "confbackup_export", exportConfig);
const WebMethod kImport(kApi, 1, "confbackup_import", importConfig);

}  // namespace
