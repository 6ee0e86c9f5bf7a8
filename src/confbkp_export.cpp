#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <qorv/file.h>

#include <qorvconf-backup/backup.h>
#include <qorvconf-backup/routine.h>
#include <qorvconf-backup/utility.h>

#include "confbkp_handle.h"
#include "confbkp_schema.h"
#include "run/record.h"
#include "run/run_lock.h"
#include "run/sweeps.h"
#include "util/file.h"
#include "util/system.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

constexpr int kWorkingSpaceMiB = 20;

bool createDatabase(const std::string& path) {
    const Database db = openDatabase(path);
    if (!db) {
        LOG_ERROR("Open database fail. dbpath = [%s]", path.c_str());
        return false;
    }
    if (const int result = runScript(db.get(), kSchemaScript); result != SQLITE_OK) {
        LOG_ERROR("Cann't exec BEGIN TRANSACTION, sqlRet = [%d]", result);
        return false;
    }
    if (const int result = runScript(db.get(), "END TRANSACTION;"); result != SQLITE_OK) {
        LOG_ERROR("Cann't END TRANSACTION, sqlRet = [%d]", result);
        return false;
    }
    return true;
}

bool setInfo(const std::string& infoPath, const std::string& key, const char* value) {
    if (BRIKCFileSetKeyValue(infoPath.c_str(), key.c_str(), value, "%s=\"%s\"\n") < 0) {
        LOG_PLATFORM_ERROR("BRIKCFileSetKeyValue()");
        return false;
    }
    return true;
}

bool setSystemVersion(const std::string& infoPath) {
    StringHash version;
    const auto copy = [&](const std::string& key) {
        const char* value = version.find(key);
        return OR_LOG(value, "HVNVersionGet() failed, no [%s] in [%s]", key.c_str(), kVersionFile) &&
               setInfo(infoPath, "hvn_" + key, value);
    };
    if (BRIKCFileGetPair(kVersionFile, version.out()) < 0) {
        LOG_PLATFORM_ERROR("BRIKCFileGetPair()");
        return false;
    }
    return copy("majorversion") && copy("minorversion") && copy("buildnumber");
}

bool writeInfoFile(const std::string& infoPath) {
    const Answer<std::string> unique = readSetting(kSystemSettings, "unique");
    if (unique.isUnknown()) {
        LOG_PLATFORM_ERROR("BRIKCFileGetKeyValue()");
        return false;
    }
    if (BRIKCFileTouch(infoPath.c_str()) < 0) {
        LOG_PLATFORM_ERROR("BRIKCFileTouch()");
        return false;
    }
    const auto osName = readOsName();
    return osName && setInfo(infoPath, "os_name", osName->c_str()) &&
           setInfo(infoPath, "conf_version", std::to_string(kFormatVersion).c_str()) && setSystemVersion(infoPath) &&
           setInfo(infoPath, "unique", unique.valueOr("").c_str());
}

bool exportServices(_tag_qorv_confbkp* h) {
    // Read as a value, not checked against "yes": a failure to read it must not pass for "no".
    const Answer<std::string> shareOnly = readSetting(kSystemSettings, "confbkp_share_only");
    if (shareOnly.isUnknown()) {
        LOG_PLATFORM_ERROR("BRIKCFileGetKeyValue() failed, szKey=[confbkp_share_only]");
        return false;
    }
    if (isYes(shareOnly)) {
        if (ConfbkpOPGet("share")->exportFn(h) != 0) {
            LOG_ERROR("Fail to export shared folder");
            return false;
        }
        return true;
    }
    for (const auto& routine : std::span(grgConfbkpRoutine, ConfbkpOPSize())) {
        if (routine.exportFn(h) != 0) {
            LOG_ERROR("Fail to export [%s]", routine.name);
            return false;
        }
    }
    return true;
}

bool fillWorkingFolder(const std::string& folder) {
    const std::string dbPath = folder + '/' + kDatabaseFile;
    if (!createDatabase(dbPath)) {
        return false;
    }
    const Handle h(QORVConfbkpOpen(folder.c_str(), dbPath.c_str()));
    return h && writeInfoFile(folder + '/' + kInfoFile) && exportServices(h.get()) && commit(*h);
}

bool prepareFolder(const std::string& folder) {
    if (ConfBkpCreateDir700(folder.c_str()) < 0) {
        LOG_ERROR("PrepareDir Failed!");
        return false;
    }
    return true;
}

// Both give the archive's path.
std::optional<std::string> packTo(const std::string& folder, const std::string& path) {
    if (!prepareFolder(parentOf(path))) {
        return std::nullopt;
    }
    if (ConfBkpTarDir(folder.c_str(), path.c_str()) < 0) {
        LOG_ERROR("ConfBkpTarDir() tar confbkp file failed!");
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> packToDefaultName(const std::string& folder) {
    const std::string name = ConfigBackup::getKfgDefaultFileName();
    if (name.empty()) {
        return std::nullopt;
    }
    const std::string path = "./" + name;
    const bool isReplacing = BRIKCFileExist(path.c_str());
    if (ConfBkpTarDir(folder.c_str(), path.c_str()) < 0) {
        LOG_ERROR("ConfBkpTarDir() tar confbkp file from [%s] to [%s] failed!", folder.c_str(), path.c_str());
        return std::nullopt;
    }
    if (isReplacing) {
        LOG_TRACE("remove old file %s", path.c_str());
    }
    return path;
}

}  // namespace

int QORVConfBkpExport(const char* path) try {
    char temporaryRoot[PATH_MAX] = "";
    if (QORVBkpFindAvailSpace(temporaryRoot, sizeof temporaryRoot, kWorkingSpaceMiB) < 0) {
        LOG_ERROR("QORVBkpFindAvailSpace() Failed!");
        return -1;
    }
    const std::string targetFolder = path ? parentOf(path) : ".";
    const RunLock::Taken lock = RunLock::forExport([&] { sweepDeadRuns(targetFolder); });
    if (!lock.isFound()) {
        if (lock.isAbsent()) {
            LOG_ERROR("A restore of the configuration is running, so the export is refused");
            errno = EBUSY;
        }
        return -1;
    }
    // A restore that died with the services stopped would leave them out of the backup.
    if (!recoverDeadRestore()) {
        return -1;
    }
    const TemporaryFolder temporary(std::string(temporaryRoot) + '/' + kWorkingPrefix + kRandomPart);
    if (!temporary) {
        LOG_ERROR("Failed to create a temp directory.");
        return -1;
    }
    const std::string folder = temporary.path() + '/' + kBackupFolder;
    if (!prepareFolder(folder)) {
        return -1;
    }
    if (!fillWorkingFolder(folder)) {
        return -1;
    }
    const auto archive = path ? packTo(folder, path) : packToDefaultName(folder);
    if (!archive) {
        return -1;
    }
    LOG_TRACE("Export confbkp file to : %s", archive->c_str());
    LOG_TRACE("QORVConfbkpExport Success!!");
    return 0;
} catch (...) {
    return failOnException(-1);
}

std::string ConfbkpOSNameGet() try { return readOsName().value_or(kDefaultOsName); } catch (...) {
    return failOnException(kDefaultOsName);
}

}  // namespace QORV::Backup

std::optional<std::string> confbkp::readOsName(Where where) {
    constexpr size_t kNameSize = 128;
    const Answer<std::string> name = readSetting(kDefaultSettings, "os_name", kNameSize);
    if (name.isUnknown()) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKCFileGetKeyValue() failed!! szPath=[%s]", kDefaultSettings);
        return std::nullopt;
    }
    const std::string found = name.valueOr("");
    return found.empty() ? kDefaultOsName : found;
}
