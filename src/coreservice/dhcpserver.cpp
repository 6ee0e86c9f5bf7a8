#include <sys/stat.h>

#include <cerrno>

#include <qorv/file.h>
#include <qorv/process.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/dhcpserver.h>
#include <qorvconf-backup/utility.h>

#include "settings/settings_record.h"
#include "util/backup_path.h"
#include "util/file.h"
#include "util/outcome.h"

using namespace confbkp;

namespace {

constexpr char kLiveFolder[] = "/etc/dhcpd";
constexpr char kFolderInBackup[] = "dhcpd";
constexpr char kLeases[] = "/dhcpd.conf.leases";
constexpr char kServerTool[] = "/usr/qorv/sbin/qorvdhcpserver";

// Tries every file, and replaces each whole or not at all.
bool layOver(const std::string& source, const std::string& target) {
    // The live leases say which addresses are taken now, whatever a backup holds.
    if (target == std::string(kLiveFolder) + kLeases) {
        return true;
    }
    if (!BRIKCFileCheckDir(source.c_str())) {
        return copyFile(source, target, harmlessModeOf(source));
    }
    const auto names = listFolder(source);
    if (!names || (mkdir(target.c_str(), harmlessModeOf(source) | S_IXUSR) != 0 && errno != EEXIST)) {
        return false;
    }
    Outcome outcome;
    for (const std::string& name : *names) {
        outcome.note(layOver(source + '/' + name, target + '/' + name));
    }
    return outcome.succeeded();
}

}  // namespace

int QORVConfbkpDhcpServerExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    const std::string copy = std::string(ConfBkpDirPathGet(h)) + '/' + kFolderInBackup;
    // Links are followed: no restore accepts one, and through one the removal below would reach the live leases.
    if (const int result = BRIKCExecl("/bin/cp", kExecFlags, "-rL", kLiveFolder, copy.c_str(), nullptr); result != 0) {
        LOG_ERROR("cp -r %s %s failure", kLiveFolder, copy.c_str());
        return result;
    }
    if (ConfBkpRemoveAll((copy + kLeases).c_str()) < 0) {
        return -1;
    }
    return findTreeInBackup(ConfBkpDirPathGet(h), kFolderInBackup).isFolder() ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpDhcpServerImport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    const BackupEntry copy = findTreeInBackup(ConfBkpDirPathGet(h), kFolderInBackup);
    if (copy.isAbsent()) {
        return 0;
    }
    if (!copy.isFolder() || !layOver(copy.path, kLiveFolder)) {
        LOG_ERROR("cp -r %s %s failure", copy.path.c_str(), parentOf(kLiveFolder).c_str());
        return -1;
    }
    // Settings that the server does not serve are no restore.
    if (BRIKCExecl(kServerTool, kExecFlags, "restart", nullptr) != 0) {
        LOG_ERROR("qorvdhcpserver restart failure");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
