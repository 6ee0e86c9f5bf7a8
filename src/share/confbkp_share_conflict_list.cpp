/*
 * Lists the local shares that an overwriting restore has to rename first, as JSON objects with the
 * current name, the new name and the encryption flags. The entry point loads the names of the
 * backup and of this system, then has appendConflict judge each backup name, and stops at the
 * first failure.
 */
#include <algorithm>

#include <qorvconf-backup/handle.h>

#include "share/share_record.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

bool appendConflict(_tag_qorv_confbkp* h, const ShareNames& names, const char* backupName, Json::Value& out) {
    const auto found = lookUpShare(backupName);
    // No value means that the lookup failed, which ends the list. A null share means that the name
    // is free here, so there is no conflict and the walk goes on.
    if (!found || !*found) {
        return found.has_value();
    }
    Share* local = found->get();
    BackupShare rec;
    if (QORVConfbkpShareQuery(h, backupName, &rec) < 0) {
        LOG_ERROR("QORVConfbkpShareQuery() failed");
        return false;
    }
    const Answer<> isInTheWay = needsRenameOutOfTheWay(local, &rec);
    if (!isInTheWay.isFound()) {
        return isInTheWay.isAbsent();
    }
    const auto flags = readFlags(local, {&kEncryptionFlag, &kEncryptedFlag});
    if (!flags) {
        return false;
    }
    // The names bind by position, so they must keep the order of the flags passed to readFlags.
    const auto [isEncryption, isEncrypted] = *flags;
    if (const CString newName = names.newNameFor(*local)) {
        Json::Value& conflict = out.append(Json::objectValue);
        conflict["name_current"] = local->name;
        conflict["name_after"] = newName.get();
        conflict["is_encryption"] = isEncryption;
        conflict["is_encrypted"] = isEncrypted;
    }
    return true;
}

}  // namespace

bool ConfbkpShareConflictList(_tag_qorv_confbkp* h, Json::Value& out) try {
    if (!checkArgument(h, "__null != pConfbkp")) {
        return false;
    }
    // Without overwrite the call succeeds and leaves out as it was.
    if (!ConfBkpIsOverwrite(h)) {
        return true;
    }
    ShareNames names;
    return names.loadBackup(h) && names.loadLocal() &&
           std::ranges::all_of(names.inBackup(), [&](const char* name) { return appendConflict(h, names, name, out); });
} catch (...) {
    return failOnException(false);
}

}  // namespace QORV::Backup
