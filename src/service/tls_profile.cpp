// Inside this module a failure is thrown, and the routine function catches it.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <qorv/process.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/tls_profile.h>

#include "service/network_common.h"
#include "util/backup_path.h"
#include "util/file.h"
#include "util/text_limit.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr char kLiveFolder[] = "/usr/qorv/etc/security-profile/tls-profile";
constexpr char kDataStore[] = "datastore.json";
constexpr const char* kEntries[] = {kDataStore, "services", "config"};
constexpr char kCopyFolder[] = "tls_profile";
constexpr mode_t kCopyFolderMode = 0755;
constexpr char kTool[] = "/usr/qorv/bin/qorvtlstool";

std::string workingFolder(_tag_qorv_confbkp* h) {
    const char* folder = ConfBkpDirPathGet(h);
    if (!folder) {
        throw std::invalid_argument("Paremeter error!");
    }
    return folder;
}

std::runtime_error invalidPath(const std::string& path) {
    return std::runtime_error("Invalid file path " + path);
}

// True when the folder that holds the path is where its name says.
bool IsValidFilePath(const std::string& path) {
    const std::string folder = parentOf(path);
    const CString resolved(realpath(folder.c_str(), nullptr));
    if (!resolved) {
        throw std::runtime_error(GetErrorMsg(errno));
    }
    return folder.starts_with(resolved.get());
}

void CopyTLSProfileEntry(const std::string& target, const char* name) {
    const std::string source = std::string(kLiveFolder) + '/' + name;
    if (!IsValidFilePath(source) || !IsValidFilePath(target)) {
        throw invalidPath(source + ' ' + target);
    }
    errno = 0;
    if (struct stat status{};
        stat(source.c_str(), &status) != 0 || (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode))) {
        // An entry that is not there is left out; one that cannot be looked at would be missing from the backup.
        if (errno != 0 && errno != ENOENT) {
            throw std::runtime_error("Failed to stat " + source + ": " + GetErrorMsg(errno));
        }
        LOG_ERROR("Not exist %s", GetErrorMsg(errno).c_str());
        return;
    }
    // Links are followed: a copied link would hold no content, and no restore accepts one.
    if (BRIKCExecl("/bin/cp", kExecFlags, "-rfL", source.c_str(), target.c_str(), nullptr) != 0) {
        throw std::runtime_error("Failed to cp " + source + " to " + target);
    }
}

// The tool may read all that lies beside the data store, so the whole copy must be plain.
std::string checkedCopy(_tag_qorv_confbkp* h) {
    const std::string folder = workingFolder(h);
    const BackupEntry copy = findTreeInBackup(folder, kCopyFolder);
    if (copy.isRefused()) {
        throw invalidPath(folder + '/' + kCopyFolder);
    }
    return copy.path;
}

void runTool(const std::string& step, const char* argument = nullptr) {
    if (BRIKCExecl(kTool, kExecFlags, ("--" + step).c_str(), argument, nullptr) != 0) {
        throw std::runtime_error("qortls " + step + " failed.");
    }
}

}  // namespace

std::string GetErrorMsg(int errnum) try {
    char buffer[256];
    return strerror_r(errnum, buffer, sizeof buffer);
} catch (...) {
    return failOnException(std::string());
}

int QORVConfbkpTLSProfileExport(_tag_qorv_confbkp* h) {
    return jsonRoutine(
        [h] {
            const std::string target = workingFolder(h) + '/' + kCopyFolder;
            if (!IsValidFilePath(target)) {
                throw invalidPath(target);
            }
            if (mkdir(target.c_str(), kCopyFolderMode) != 0) {
                const std::string reason = GetErrorMsg(errno);
                throw std::runtime_error("Failed to mkdir: " + target + ", Reason: " + reason);
            }
            for (const char* name : kEntries) {
                CopyTLSProfileEntry(target, name);
            }
        },
        "Failed to export TLS Profile config");
}

int QORVConfbkpTLSProfileImport(_tag_qorv_confbkp* h) {
    return jsonRoutine(
        [h] {
            const std::string copy = checkedCopy(h);
            const std::string store = copy + '/' + kDataStore;
            // The tool writes the store whole to the system partition. One that is not there is the tool's to refuse.
            if (!isAbsentOrFits(copy, kDataStore, kLargestSettingsFile, "TLS profiles' store")) {
                throw std::runtime_error("the store is larger than a restore takes");
            }
            runTool("restore", store.c_str());
            runTool("render");
            runTool("reload");
        },
        "Failed to import TLS Profile config");
}

ConfListResult QORVConfbkpTLSProfileList(_tag_qorv_confbkp* h, ServiceNode& /*node*/) try {
    const std::string copy = checkedCopy(h);
    for (const char* name : kEntries) {
        const std::string path = copy + '/' + name;
        if (!IsValidFilePath(path)) {
            throw invalidPath(path);
        }
        if (findInBackup(copy, name).isAbsent()) {
            throw std::runtime_error("File not exists " + path);
        }
    }
    return kListPresent;
} catch (...) {
    LOG_ERROR("Skip to import TLS Profile config: %s", exceptionText());
    return kListAbsent;
}

}  // namespace QORV::Backup
