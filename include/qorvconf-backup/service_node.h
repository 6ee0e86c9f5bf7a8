// How a service's list function describes what a backup holds.
#pragma once

#include <json/value.h>

#include <qorvconf-backup/api.h>

namespace QORV::Backup {

enum ConfListResult : int {
    kListError = -1,   ///< The service is offered all the same.
    kListPresent = 0,  ///< The backup holds the service.
    kListAbsent = 1,   ///< It does not; the service is left out of the tree.
};

/// Appends information lines to the "children" of one node of the option tree. It owns nothing.
///
/// A label is a translation key, "section:key". A NULL label or text counts as "".
class QORVCONF_API ServiceNode {
public:
    explicit ServiceNode(Json::Value* children);

    /// {"type": "info", "text": label}
    static Json::Value createInfo(const char* label);

    void appendStr(const char* label, const char* value);
    void appendInt(const char* label, int value);
    void appendLong(const char* label, long value);
    /// A line whose value is itself a translation key.
    void appendMultiLan(const char* label, const char* key);
    void appendOnOff(const char* label, int on);
    void appendJson(Json::Value& item);

private:
    void _append(const char* label, const char* member, const Json::Value& value);

    Json::Value* _children;
};

}  // namespace QORV::Backup
