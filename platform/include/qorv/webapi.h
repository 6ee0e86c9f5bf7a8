// Calls the appliance's own web APIs in-process.
//
// An answer is an object whose "success" tells the outcome and whose "data" then holds the method's result.
#pragma once

#include <json/value.h>

#include <string>

namespace QORV {

class ExecParam {
public:
    ExecParam& SetAPI(const std::string& api);
    ExecParam& SetVersion(int version);
    ExecParam& SetMethod(const std::string& method);
    ExecParam& SetParams(const Json::Value& params);
    ExecParam& SetAttr(const Json::Value& attributes);
    /// The user as whom the method runs.
    ExecParam& SetRunner(const std::string& runner);

private:
    friend class APIRunner;

    std::string _api;
    int _version = 0;
    std::string _method;
    Json::Value _params;
    Json::Value _attributes;
    std::string _runner;
};

class APIRunner {
public:
    static void Exec(Json::Value& answer, const char* api, int version, const char* method, const Json::Value& params,
                     const char* runner);
    static Json::Value Exec(const ExecParam& request);
};

}  // namespace QORV
