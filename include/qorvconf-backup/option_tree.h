// The JSON tree of categories, services and information lines from which a user chooses what to restore.
#pragma once

#include <json/value.h>

#include <qorv/strings.h>

#include <qorvconf-backup/api.h>

namespace QORV::Backup {

/// The member of a service node whose list function failed: true. The backup holds the service, but the node's lines
/// are those that were read before the failure, perhaps none. Absent on every other node.
inline constexpr char kIncomplete[] = "incomplete";

class QORVCONF_API OptionTree {
public:
    /// The tree of what a backup holds or, with a NULL handle, of what this system backs up.
    /// The handle is used only while this runs.
    OptionTree(_tag_qorv_confbkp* h, bool withShare);

    /// The top-level nodes.
    void RestoreTreeGet(Json::Value& out);
    /// Appends the name, label and category of every service, in tree order. texts and fields may be NULL.
    int BackupServiceList(BRIKSZLIST** ids, BRIKSZLIST** texts, BRIKSZLIST** fields);

    static Json::Value NodeCategoryCreate(const char* label);
    /// Adds a service to parent["children"] unless the backup lacks it, marked kIncomplete when what the backup holds
    /// of it cannot be read. False for an unknown or unsupported one.
    bool ServiceNodeAppend(const char* name, Json::Value& parent);
    /// Sets category["id"] to the ids of its children, joined with ",".
    static void CategoryIdSetByChildren(Json::Value& category);
    /// As BackupServiceList, for the services beneath one node.
    static int ServiceAdd(Json::Value& node, BRIKSZLIST** ids, BRIKSZLIST** texts, BRIKSZLIST** fields);

private:
    Json::Value _root;
    _tag_qorv_confbkp* _handle;
};

}  // namespace QORV::Backup
