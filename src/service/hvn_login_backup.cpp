#include <boost/algorithm/string/predicate.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include <qorv/file.h>
#include <qorv/process.h>

#include <qorvconf-backup/handle.h>
#include <qorvconf-backup/service/hvn_login_backup.h>

#include "settings/config_rows.h"
#include "util/backup_path.h"
#include "util/file.h"
#include "util/json.h"
#include "util/outcome.h"
#include "util/strings.h"
#include "util/system.h"
#include "util/text_limit.h"

using namespace confbkp;

namespace {

constexpr char kRow[] = "HVNLOGINSTYLE_CONF";

constexpr char kImageFolder[] = "/usr/qorv/etc/";
constexpr char kSlotFolder[] = "/usr/qorv/etc/login_image/";
constexpr char kWebFolder[] = "/usr/qorv/qorvman/webman/";
constexpr const char* kKnownExtensions[] = {".bmp", ".gif", ".jpe", ".jpeg", ".jpg", ".png"};
constexpr int kSlotCount = 8;
constexpr int kFirstSlot = 1;

// The keys that travel in a backup. The slot indexes do not: they describe this system's image store.
constexpr const char* kGeneralKeys[] = {
    "custom_login_title",   "login_background_color",  "login_background_customize",
    "login_background_ext", "login_background_height", "login_background_position",
    "login_background_seq", "login_background_type",   "login_background_width",
    "login_logo_customize", "login_logo_ext",          "login_only_bgcolor",
    "login_welcome_msg",    "login_welcome_title",
};

constexpr const char* kBackgroundKeys[] = {
    "login_background_ext", "login_background_height", "login_background_index", "login_background_position",
    "login_background_seq", "login_background_type",   "login_background_width",
};
constexpr const char* kLogoKeys[] = {"login_logo_ext", "login_logo_index", "login_logo_seq"};

struct ImageKind {
    /// The kind's key that ends so, as in key("ext").
    std::string key(const char* suffix) const { return std::string("login_") + name + '_' + suffix; }
    bool isCustomizedIn(const Json::Value& row) const { return row[key("customize")] == "yes"; }

    const char* name;
    const char* title;
    std::span<const char* const> keys;  ///< Those that mean nothing without the image.
};

constexpr ImageKind kBackground{"background", "background image", kBackgroundKeys};
constexpr ImageKind kLogo{"logo", "login logo", kLogoKeys};
constexpr const ImageKind* kImageKinds[] = {&kBackground, &kLogo};

// Read whole; a key that cannot be read is logged here, and is no key that is not set.
Answer<std::string> LoginStyleInfoKeyGet(const std::string& key) {
    auto setting = readSetting(kSystemSettings, key.c_str());
    if (setting.isUnknown()) {
        LOG_PLATFORM_ERROR("Fail to get qorvinfo key: [%s]", key.c_str());
    }
    return setting;
}

[[nodiscard]] bool setSystemKey(const std::string& key, const std::string& value, Where where = Where()) {
    return OR_LOG_AT(where, BRIKCINFOSetKeyValue(key.c_str(), value.c_str()) >= 0,
                     "Fail to set qorvinfo key:[%s], value:[%s]", key.c_str(), value.c_str());
}

// The image has this name in the backup, among the settings and in the web folder.
std::string imageName(const ImageKind& kind, const std::string& ext) {
    return std::string("login_") + kind.name + ext;
}

std::string LoginImageSourcePath(const ImageKind& kind, const std::string& ext) {
    return kImageFolder + imageName(kind, ext);
}

// The web folder serves the image under its extension, so only an image's will do.
bool checkExtension(const ImageKind& kind, const std::string& ext) {
    const auto isKnown = [&ext](const char* known) { return boost::iequals(ext, known); };
    if (!std::ranges::any_of(kKnownExtensions, isKnown)) {
        LOG_ERROR("Refused the extension [%s] of the %s: it is no image's", ext.c_str(), kind.title);
        return false;
    }
    return true;
}

bool checkImage(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        LOG_ERROR("Image [%s] not exist", path.c_str());
        return false;
    }
    if (static_cast<uint64_t>(status.st_size) > kLargestLoginImage) {
        LOG_ERROR("Image [%s] exceeds 8MB limitation", path.c_str());
        return false;
    }
    return true;
}

bool LoginImageCopy(const std::string& src, const std::string& dst) {
    StagedFile copy(dst, kPublicFile);
    if (!copy || BRIKCExec("/bin/cp", "-f", src.c_str(), copy.path().c_str(), nullptr) != 0 || !copy.commit()) {
        LOG_ERROR("Failed to cp %s to %s", src.c_str(), dst.c_str());
        return false;
    }
    return true;
}

// An image that is missing or too large must not stand in the way of every backup; one that cannot be copied does.
enum class ImageBackup { Copied, Unusable, Failed };

ImageBackup LoginImageBackup(const ImageKind& kind, _tag_qorv_confbkp* h) {
    const auto ext = LoginStyleInfoKeyGet(kind.key("ext"));
    if (ext.isUnknown()) {
        return ImageBackup::Failed;
    }
    const std::string folder = ConfBkpDirPathGet(h);
    if (!OR_LOG(ext.isFound(), "Fail to get qorvinfo key: [%s]", kind.key("ext").c_str()) ||
        !OR_LOG(!folder.empty(), "Invalid backup directory") || !checkExtension(kind, *ext) ||
        !checkImage(LoginImageSourcePath(kind, *ext))) {
        return ImageBackup::Unusable;
    }
    return LoginImageCopy(LoginImageSourcePath(kind, *ext), folder + '/' + imageName(kind, *ext)) ? ImageBackup::Copied
                                                                                                  : ImageBackup::Failed;
}

std::optional<std::string> findImageInBackup(const ImageKind& kind, _tag_qorv_confbkp* h, const std::string& ext) {
    const std::string folder = ConfBkpDirPathGet(h);
    BackupEntry image{BackupEntry::Kind::Refused};
    if (folder.empty()) {
        LOG_ERROR("The backup directory path is empty.");
    } else if (checkExtension(kind, ext)) {
        image = findInBackup(folder, imageName(kind, ext));
    }
    if (image.isRefused() || image.isFolder()) {
        LOG_ERROR("Fail to get backuped image path image:[%s]", image.path.c_str());
        return std::nullopt;
    }
    // Checked here already, so that no slot is cleared for an image that cannot fill it.
    return checkImage(image.path) ? std::optional(image.path) : std::nullopt;
}

std::optional<int> nextSlot(const ImageKind& kind) {
    const auto index = LoginStyleInfoKeyGet(kind.key("index"));
    if (index.isUnknown()) {
        return std::nullopt;
    }
    const std::string stored = index.valueOr("-1");
    if (stored == "-1") {
        return kFirstSlot;
    }
    const auto last = parseNumber<int>(stored.c_str());
    if (!last) {
        LOG_ERROR("The slot index [%s] of the %s is not a number", stored.c_str(), kind.title);
        return std::nullopt;
    }
    return (*last % kSlotCount + kSlotCount + 1) % kSlotCount;
}

bool storeInNextSlot(const ImageKind& kind, const std::string& image, const std::string& ext) {
    const auto slot = nextSlot(kind);
    if (!slot) {
        return false;
    }
    // The image still goes in when its index cannot be written, and the restore fails.
    const bool isIndexed = setSystemKey(kind.key("index"), std::to_string(*slot));
    const std::string stem = std::string(kSlotFolder) + kind.name + std::to_string(*slot);
    for (const char* known : kKnownExtensions) {
        unlink((stem + known).c_str());
        unlink((stem + "thumb" + known).c_str());
    }
    return LoginImageCopy(image, stem + ext) && isIndexed;
}

bool linkIntoWebFolder(const ImageKind& kind, const std::string& ext) {
    const std::string current = LoginImageSourcePath(kind, ext);
    if (!BRIKCFileExist(current.c_str())) {
        LOG_ERROR("Target image [%s] not exist.", current.c_str());
        return false;
    }
    const std::string webLink = kWebFolder + imageName(kind, ext);
    unlink(webLink.c_str());
    if (symlink(current.c_str(), webLink.c_str()) != 0) {
        LOG_ERROR("Fail to create symlink from [%s] to [%s] (%m)", current.c_str(), webLink.c_str());
        return false;
    }
    return true;
}

bool LoginImageRestore(const ImageKind& kind, _tag_qorv_confbkp* h, const Json::Value& row) {
    if (!row.isMember(kind.key("ext"))) {
        LOG_ERROR("Fail to get backup image's extension");
        return false;
    }
    const std::string ext = row[kind.key("ext")].asString();
    const auto image = findImageInBackup(kind, h, ext);
    // The slots hold what the administrator has uploaded, which a stock background is not.
    const bool isStock = &kind == &kBackground && row[kind.key("type")] == "default";
    return image && (isStock || storeInNextSlot(kind, *image, ext)) &&
           LoginImageCopy(*image, LoginImageSourcePath(kind, ext)) && linkIntoWebFolder(kind, ext);
}

bool isStyle(const Json::Value& row) {
    const auto isTextOrAbsent = [&row](const char* key) { return !row.isMember(key) || row[key].isString(); };
    return row.isObject() && std::ranges::all_of(kGeneralKeys, isTextOrAbsent);
}

}  // namespace

int QORVConfbkpHVNLoginStyleExport(_tag_qorv_confbkp* h) try {
    if (!OR_LOG(h, "pConfbkp is NULL")) {
        return -1;
    }
    Json::Value row(Json::objectValue);
    for (const char* key : kGeneralKeys) {
        const auto value = LoginStyleInfoKeyGet(key);
        if (value.isUnknown()) {
            return -1;
        }
        if (value.isFound()) {
            row[key] = *value;
        }
    }
    for (const ImageKind* kind : kImageKinds) {
        if (!kind->isCustomizedIn(row)) {
            continue;
        }
        const ImageBackup image = LoginImageBackup(*kind, h);
        if (image == ImageBackup::Failed) {
            return -1;
        }
        if (image == ImageBackup::Unusable) {
            row[kind->key("customize")] = "no";
            for (const char* key : kind->keys) {
                row.removeMember(key);
            }
        }
    }
    if (!writeRow(h, kRow, toString(row))) {
        LOG_ERROR("Fail to write qorvinfo to backup database");
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpHVNLoginStyleImport(_tag_qorv_confbkp* h) try {
    if (!OR_LOG(h, "pConfbkp is NULL")) {
        return -1;
    }
    const auto row = loadJsonRow(h, kRow, isStyle, "Fail to parse value to Json::Value");
    if (!row) {
        return -1;
    }
    const auto fits = [&row](const char* key) {
        return !row->isMember(key) || fitsSystemSettings((*row)[key].asString(), key);
    };
    if (!std::ranges::all_of(kGeneralKeys, fits)) {
        return -1;
    }
    for (const ImageKind* kind : kImageKinds) {
        if (kind->isCustomizedIn(*row) && !LoginImageRestore(*kind, h, *row)) {
            LOG_ERROR("Fail to restore %s", kind->title);
            return -1;
        }
    }
    Outcome outcome;
    for (const char* key : kGeneralKeys) {
        const bool isRemoved =
            OR_LOG(BRIKCFileRemoveKey(kSystemSettings, key) >= 0, "Fail to remove qorvinfo key:[%s]", key);
        outcome.note(isRemoved && (!row->isMember(key) || setSystemKey(key, (*row)[key].asString())));
    }
    return outcome.result();
} catch (...) {
    return failOnException(-1);
}
