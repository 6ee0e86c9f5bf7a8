#include <functional>
#include <map>
#include <tuple>

#include <qorv/user.h>
#include <qorv/webapi.h>
#include <standin/call.h>
#include <standin/store.h>
#include <standin/webapi.h>

using namespace standin;

namespace {

constexpr int kUnknownMethod = 102;
constexpr int kNotPermitted = 105;
constexpr int kRefused = 117;

using Answer = std::optional<Json::Value>;

auto& methods() {
    static std::map<std::tuple<std::string, int, std::string>, std::function<Answer(const Json::Value&)>> offered;
    return offered;
}

Json::Value refusal(int code) {
    Json::Value answer;
    answer["success"] = false;
    answer["error"]["code"] = code;
    return answer;
}

Answer getSettings(const char* api) {
    const Json::Value settings = kSettings.get(api);
    return settings.isObject() ? Answer(settings) : std::nullopt;
}

Answer setSettings(const char* api, const Json::Value& params) {
    if (!params.isObject()) {
        return std::nullopt;
    }
    Json::Value settings = kSettings.get(api);
    for (const std::string& name : params.getMemberNames()) {
        settings[name] = params[name];
    }
    return kSettings.put(api, settings) ? Answer(Json::objectValue) : std::nullopt;
}

const WebSettings kPlainApis[] = {
    {"QORV.Core.Network", 2},         {"QORV.Core.Region.NTP.DateTimeFormat", 1},
    {"QORV.Core.Security.HVN", 4},    {"QORV.Core.Security.HVN.Embed", 1},
    {"QORV.Core.Upgrade.Setting", 3},
};

}  // namespace

WebMethod::WebMethod(const char* api, int version, const char* method, Handler handler) {
    methods()[{api, version, method}] = handler;
}

WebSettings::WebSettings(const char* api, int version) {
    methods()[{api, version, "get"}] = [api](const Json::Value&) { return getSettings(api); };
    methods()[{api, version, "set"}] = [api](const Json::Value& params) { return setSettings(api, params); };
}

namespace QORV {

ExecParam& ExecParam::SetAPI(const std::string& api) {
    _api = api;
    return *this;
}

ExecParam& ExecParam::SetVersion(int version) {
    _version = version;
    return *this;
}

ExecParam& ExecParam::SetMethod(const std::string& method) {
    _method = method;
    return *this;
}

ExecParam& ExecParam::SetParams(const Json::Value& params) {
    _params = params;
    return *this;
}

ExecParam& ExecParam::SetAttr(const Json::Value& attributes) {
    _attributes = attributes;
    return *this;
}

ExecParam& ExecParam::SetRunner(const std::string& runner) {
    _runner = runner;
    return *this;
}

Json::Value APIRunner::Exec(const ExecParam& request) {
    PLATFORM_CALL_NAMED("APIRunner::Exec", refusal(kRefused), request._api, request._version, request._method);
    const auto method = methods().find({request._api, request._version, request._method});
    if (method == methods().end()) {
        return refusal(kUnknownMethod);
    }
    if (request._runner != kAdminName) {
        return refusal(kNotPermitted);
    }
    const Answer data = method->second(request._params);
    if (!data) {
        return refusal(kRefused);
    }
    Json::Value answer;
    answer["success"] = true;
    answer["data"] = *data;
    return answer;
}

void APIRunner::Exec(Json::Value& answer, const char* api, int version, const char* method, const Json::Value& params,
                     const char* runner) {
    answer = Exec(ExecParam().SetAPI(api).SetVersion(version).SetMethod(method).SetParams(params).SetRunner(runner));
}

}  // namespace QORV
