#include <algorithm>

#include <qorv/user.h>
#include <qorv/webapi.h>

#include <qorvconf-backup/service/security.h>

#include "settings/config_rows.h"
#include "settings/settings_record.h"
#include "util/json.h"
#include "util/system.h"

using namespace confbkp;

namespace {

constexpr char kRow[] = "SECURITY_";

struct Api {
    const char* name;
    int version;
};

constexpr Api kApis[] = {{"QORV.Core.Security.HVN", 4}, {"QORV.Core.Security.HVN.Embed", 1}};

// Sends every request, whatever the earlier answers said, and stores each answer as its request's "result".
void RunWebApiRequests(Json::Value& requests) {
    for (Json::Value& request : requests) {
        request["result"] = QORV::APIRunner::Exec(QORV::ExecParam()
                                                      .SetParams(request.get("params", Json::nullValue))
                                                      .SetAPI(request.get("api", "").asString())
                                                      .SetVersion(request.get("version", 0).asInt())
                                                      .SetMethod(request.get("method", "").asString())
                                                      .SetAttr(Json::nullValue)
                                                      .SetRunner(kAdminName));
    }
}

bool every(const Json::Value& requests, bool (*holds)(const Json::Value& request)) {
    return std::all_of(requests.begin(), requests.end(), holds);
}

bool hasSucceeded(const Json::Value& request) {
    return isSuccess(request["result"]);
}

bool hasSettings(const Json::Value& request) {
    return hasSucceeded(request) && !request["result"]["data"].empty();
}

bool isRequest(const Json::Value& request) {
    return request.isObject() && request.get("version", 0).isInt() &&
           (request["result"].isObject() || request["result"].isNull());
}

bool isRequestList(const Json::Value& requests) {
    return requests.isArray() && every(requests, isRequest);
}

// The requests run as the administrator, so a backup must not get to choose the API.
bool namesSecurityApi(const Json::Value& request) {
    return std::ranges::any_of(kApis, [&](const Api& api) { return request["api"] == api.name; });
}

std::optional<Json::Value> QORVConfbkpFromDB(_tag_qorv_confbkp* h) {
    auto requests = loadJsonRow(h, kRow, isRequestList, "Value not a json");
    if (requests && !every(*requests, namesSecurityApi)) {
        LOG_ERROR("Refused [%s]: it names a web API that is not one of the security settings", kRow);
        return std::nullopt;
    }
    return requests;
}

}  // namespace

int QORVConfbkpHVNSecurityExport(_tag_qorv_confbkp* h) try {
    Json::Value requests(Json::arrayValue);
    for (const Api& api : kApis) {
        Json::Value& request = requests.append(Json::objectValue);
        request["api"] = api.name;
        request["version"] = api.version;
        request["method"] = "get";
    }
    RunWebApiRequests(requests);
    return every(requests, hasSettings) && checkParameters(h) && writeRow(h, kRow, toString(requests)) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpHVNSecurityImport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    auto requests = QORVConfbkpFromDB(h);
    if (!requests) {
        LOG_ERROR("Failed to exec func [QORVConfbkpFromDB]");
        return -1;
    }
    for (Json::Value& request : *requests) {
        request["params"] = request["result"].get("data", Json::nullValue);
        request.removeMember("result");
        request["method"] = "set";
    }
    RunWebApiRequests(*requests);
    return every(*requests, hasSucceeded) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
