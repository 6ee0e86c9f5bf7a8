// What the stand-in keeps about a shared folder beside its record: its ACL, NFS rules, quotas and the like. These
// attributes follow the folder when it is renamed.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>

namespace standin {

/// The attribute of the folder whose path, or data path, this is: null when it was never set, nothing (with the
/// platform error set) when there is no such folder.
std::optional<Json::Value> folderAttribute(const char* path, const std::string& name);
/// 0, or -1 with the platform error set.
int setFolderAttribute(const char* path, const std::string& name, const Json::Value& value);

}  // namespace standin
