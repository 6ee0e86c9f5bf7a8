#include <qorvconf-backup/service_node.h>

#include "util/strings.h"

using confbkp::orEmpty;

namespace QORV::Backup {

ServiceNode::ServiceNode(Json::Value* children) : _children(children) {}

Json::Value ServiceNode::createInfo(const char* label) {
    Json::Value info;
    info["type"] = "info";
    info["text"] = orEmpty(label);
    return info;
}

void ServiceNode::appendStr(const char* label, const char* value) {
    _append(label, "value", orEmpty(value));
}

void ServiceNode::appendInt(const char* label, int value) {
    _append(label, "value", value);
}

void ServiceNode::appendLong(const char* label, long value) {
    _append(label, "value", Json::Int64{value});
}

void ServiceNode::appendMultiLan(const char* label, const char* key) {
    _append(label, "value_multi", orEmpty(key));
}

void ServiceNode::appendOnOff(const char* label, int on) {
    appendMultiLan(label, on ? "common:enabled" : "common:disabled");
}

void ServiceNode::appendJson(Json::Value& item) {
    _children->append(item);
}

void ServiceNode::_append(const char* label, const char* member, const Json::Value& value) {
    Json::Value info = createInfo(label);
    info[member] = value;
    appendJson(info);
}

}  // namespace QORV::Backup
