#include <algorithm>

#include <qorv/share.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/z9share.h>

#include "util/backup_path.h"
#include "util/features.h"
#include "util/file.h"
#include "util/json.h"
#include "util/strings.h"
#include "util/system.h"
#include "util/text_limit.h"

using namespace confbkp;

namespace {

constexpr uint32_t kEventLeftOutOfBackup = 0x14500008;
// What the package writes its settings into, and takes them back from.
constexpr char kSettingsCopy[] = "z9share.json";

Json::Value askPackage(const char* method, const std::string& folder) {
    Json::Value params;
    params["conf_tmp_dir"] = folder;
    return callWebApi("QORV.Z9FS.Conf", 1, method, params);
}

int Z9ShareFilter(_tag_QORVSHARE* share) {
    int isZ9 = 0;
    return !share || BRIKShareIsZ9Share(share, &isZ9) < 0 || !isZ9;
}

// No failure in here may cost the backup.
void reportSharesLeftOut() {
    constexpr int kCapacity = 512;
    Owned<BRIKSZLIST, BRIKCSzListFree> shares(BRIKCSzListAlloc(kCapacity));
    if (!shares) {
        LOG_ERROR("Failed to allocate list to enum z9 share, err: [[0x%04X %s:%d]].", PLATFORM_ERROR);
    } else if (BRIKShareEnum(outPtr(shares), {Z9ShareFilter}) < 0) {
        LOG_ERROR("Failed to enum z9 share, err: [[0x%04X %s:%d]].", PLATFORM_ERROR);
    } else if (!itemsOf(shares.get()).empty()) {
        raiseEvent({EventLevel::Notice, kEventLeftOutOfBackup});
    }
}

// Only the package knows which files it reads, so the whole backup must be free of links and special files.
bool isSafeToHandOn(const std::string& folder) {
    const auto names = listFolder(folder);
    if (!names) {
        LOG_ERROR("Failed to list [%s]: %m", folder.c_str());
        return false;
    }
    return std::ranges::none_of(*names, [&](const auto& name) { return findTreeInBackup(folder, name).isRefused(); });
}

}  // namespace

int QORVConfbkpZ9ShareExport(_tag_qorv_confbkp* h) try {
    const Answer<> isRunning = isHybridShareRunning();
    if (isRunning.isUnknown()) {
        return -1;
    }
    // A stopped package has nothing in the backup either way; its enable state only decides whether the
    // administrator hears that Z9 shares were left out, and a state that cannot be read does not silence that.
    if (isRunning.isAbsent()) {
        if (!isUnitEnabled(kHybridShareUnit).isAbsent()) {
            reportSharesLeftOut();
        }
        return 0;
    }
    const std::string folder = orEmpty(ConfBkpDirPathGet(h));
    if (folder.empty()) {
        LOG_ERROR("Failed to get confBkpDir when export z9share.");
        return -1;
    }
    if (const Json::Value answer = askPackage("confbackup_export", folder); !isSuccess(answer)) {
        LOG_ERROR("Failed to export conf of Z9Share, resp is %s", toString(answer).c_str());
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpZ9ShareImport(_tag_qorv_confbkp* h) try {
    const Answer<> isRunning = isHybridShareRunning();
    if (isRunning.isUnknown()) {
        return -1;
    }
    if (isRunning.isAbsent()) {
        return 0;
    }
    const std::string folder = orEmpty(ConfBkpDirPathGet(h));
    if (folder.empty()) {
        LOG_ERROR("Failed to get confBkpDir when import z9share.");
        return -1;
    }
    // The package writes its settings as they come, onto the system partition.
    if (!isSafeToHandOn(folder) ||
        !isAbsentOrFits(folder, kSettingsCopy, kLargestSettingsFile, "hybrid cloud share settings")) {
        return -1;
    }
    if (const Json::Value answer = askPackage("confbackup_import", folder); !isSuccess(answer)) {
        LOG_ERROR("Failed to resotre Z9Share, resp is %s", toString(answer).c_str());
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
