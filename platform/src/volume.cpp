#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <utility>

#include <qorv/file.h>
#include <qorv/volume.h>
#include <standin/call.h>
#include <standin/control.h>
#include <standin/files.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr Table kVolumes{"volumes"};

// A volume is mounted at a folder directly under /, and is filed under that folder's name.
std::string topFolder(const char* path) {
    const std::vector<std::string> folders = split(path && path[0] == '/' ? path : "", "/");
    return folders.empty() ? "" : folders.front();
}

std::optional<QORVVOLInfo> findVolume(const std::string& folder) {
    const Json::Value stored = kVolumes.get(folder);
    if (stored.isNull()) {
        return fail(kErrNotFound, std::nullopt);
    }
    QORVVOLInfo volume{.id = stored["id"].asInt(),
                       .location = stored["location"].asInt(),
                       .fsType = static_cast<FsType>(stored["fsType"].asInt()),
                       .isUsable = stored["isUsable"].asInt(),
                       .isWritable = stored["isWritable"].asInt(),
                       .totalBytes = stored["totalBytes"].asUInt64()};
    copyOut('/' + folder, volume.mountPath, sizeof volume.mountPath);
    std::error_code error;
    const auto space = std::filesystem::space(volume.mountPath, error);
    volume.freeBytes = error ? 0 : space.available;
    return volume;
}

bool isMountPath(const char* path) {
    return kVolumes.has(topFolder(path)) && '/' + topFolder(path) == path;
}

}  // namespace

int QORVVolumeSupportLocGet() {
    return kLocationInternal | kLocationExternal;
}

tag_QORVVOLINFOLIST* QORVMountVolAllEnum(tag_QORVVOLINFOLIST* tail, int locations, int /*kind*/) {
    PLATFORM_CALL(nullptr, locations);
    std::vector<QORVVOLInfo> volumes;
    for (const std::string& folder : kVolumes.keys()) {
        if (const auto volume = findVolume(folder); volume && (volume->location & locations)) {
            volumes.push_back(*volume);
        }
    }
    std::ranges::sort(volumes, std::greater(), &QORVVOLInfo::id);
    for (const QORVVOLInfo& volume : volumes) {
        tail = new tag_QORVVOLINFOLIST{volume, tail};
    }
    return tail;
}

void QORVMountVolInfoFree(tag_QORVVOLINFOLIST* list) {
    while (list) {
        delete std::exchange(list, list->pNext);
    }
}

int QORVMountVolInfoCount(const tag_QORVVOLINFOLIST* list, void* /*reserved*/) {
    PLATFORM_CALL(-1);
    int count = 0;
    for (; list; list = list->pNext) {
        ++count;
    }
    return count;
}

int QORVMountVolInfoGet(const char* path, QORVVOLInfo* volume) {
    PLATFORM_CALL(-1, path);
    const auto found = findVolume(topFolder(path));
    if (!found) {
        return -1;
    }
    *volume = *found;
    return 0;
}

int QORVIBlPathMounted(const char* path) {
    PLATFORM_CALL(-1, path);
    return isMountPath(path);
}

int VolumePathParse(const char* path, QORVVolumeNumber* number) {
    PLATFORM_CALL(-1, path);
    const std::string folder = topFolder(path);
    const size_t digits = folder.find_last_not_of("0123456789") + 1;
    const auto parsed = std::from_chars(folder.data() + digits, folder.data() + folder.size(), number->id);
    return folder.starts_with("volume") && parsed.ec == std::errc() ? 0 : fail(kErrBadArgument);
}

int VolumePathParseEx(const char* path, QORVVolumePath* parsed) {
    PLATFORM_CALL(-1, path);
    QORVVolumeNumber number{};
    return VolumePathParse(path, &number) == 0 &&
                   copyOut('/' + topFolder(path), parsed->mountPath, sizeof parsed->mountPath)
               ? 0
               : fail(kErrBadArgument);
}

int QORVVolIDParse(const char* path) {
    PLATFORM_CALL(-1, path);
    QORVVolumeNumber number{};
    return VolumePathParse(path, &number) == 0 ? number.id : -1;
}

int QORVMountVolInfoSearch(const tag_QORVVOLINFOLIST* list, const QORVVolumeKey* key, const QORVVOLInfo** found) {
    const std::string_view mountPath = key->path.mountPath;
    for (; list; list = list->pNext) {
        if (mountPath.empty() ? list->info.id == key->id : list->info.mountPath == mountPath) {
            *found = &list->info;
            return 1;
        }
    }
    return 0;
}

int QORVShareBinPathGet(const char* mountPath, char* out, size_t size) {
    PLATFORM_CALL(-1, mountPath);
    if (!isMountPath(mountPath)) {
        return fail(kErrNotFound);
    }
    return copyOut(mountPath, out, size) ? 0 : fail(kErrBadArgument);
}

int QORVShareTmpPathGet(const char* shareBinPath, char* out, size_t size) {
    PLATFORM_CALL(-1, shareBinPath);
    const auto volume = findVolume(topFolder(shareBinPath));
    if (!volume || !volume->isWritable) {
        return fail(kErrNotPermitted);
    }
    const std::string folder = std::string(shareBinPath) + "/@tmp";
    mkdir(folder.c_str(), S_ISVTX | ACCESSPERMS);
    return BRIKCFileCheckDir(folder.c_str()) && copyOut(folder, out, size) ? 0 : fail(kErrIo);
}

void standin::putVolume(const QORVVOLInfo& volume) {
    Json::Value stored;
    stored["id"] = volume.id;
    stored["location"] = volume.location;
    stored["fsType"] = static_cast<int>(volume.fsType);
    stored["isUsable"] = volume.isUsable;
    stored["isWritable"] = volume.isWritable;
    stored["totalBytes"] = Json::UInt64{volume.totalBytes};
    std::filesystem::create_directories(volume.mountPath);
    kVolumes.put(topFolder(volume.mountPath), stored);
}

void standin::removeVolume(const std::string& mountPath) {
    kVolumes.erase(topFolder(mountPath.c_str()));
}
