// What the stand-in keeps about a shared folder beside its record: its ACL, NFS rules, quotas and the like. These
// attributes follow the folder when it is renamed.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>

namespace standin {

/// The type of what is mounted beneath a folder. Only a test sets it.
inline constexpr char kMountTypeAttribute[] = "mount.type";

/// The attribute of the folder whose path, or data path, this is: null when it was never set, nothing (with the
/// platform error set) when there is no such folder.
std::optional<Json::Value> folderAttribute(const char* path, const std::string& name);
/// 0, or -1 with the platform error set.
int setFolderAttribute(const char* path, const std::string& name, const Json::Value& value);

/// For what is kept by uid or gid. False with the platform error set.
bool accountExists(bool isGroup, unsigned id);

}  // namespace standin
