#include <qorv/relay.h>
#include <standin/call.h>
#include <standin/files.h>

using namespace standin;

namespace QORV::Relay {

RelaydConf::RelaydConf(const char* path) : _path(path), _values(parseJson(R"({"enable": false, "alias": ""})")) {
    _take(parseJson(readFile(path).value_or("")));
}

bool RelaydConf::_take(const Json::Value& values) {
    if (!values.isObject() || !values["enable"].isBool() || !values["alias"].isString()) {
        return false;
    }
    _values = values;
    alias._name = values["alias"].asString();
    isVerbose = values["verbose"] == true;
    return true;
}

bool RelaydConf::Overwrite(const Json::Value& values) {
    PLATFORM_CALL_NAMED("RelaydConf::Overwrite", false);
    return _take(values) || fail(kErrBadArgument, false);
}

bool RelaydConf::WriteConfig() {
    PLATFORM_CALL_NAMED("RelaydConf::WriteConfig", false);
    _values["verbose"] = isVerbose;
    return writeFile(_path, toText(_values), 0600);
}

bool RelaydConf::GetEnableConf() const {
    return _values["enable"].asBool();
}

}  // namespace QORV::Relay
