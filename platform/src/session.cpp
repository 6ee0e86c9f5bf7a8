#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include <qorv/file.h>
#include <qorv/session.h>
#include <qorv/volume.h>
#include <standin/call.h>
#include <standin/control.h>
#include <standin/files.h>
#include <standin/store.h>

using namespace standin;

namespace {

constexpr Table kSessions{"sessions"};

bool removeSession(const std::string& id) {
    std::error_code error;
    std::filesystem::remove_all(kSessions.get(id)["path"].asString(), error);
    return !error && kSessions.erase(id);
}

void removeExpiredSessions() {
    for (const std::string& id : kSessions.keys()) {
        if (kSessions.get(id)["expires"].asInt64() <= std::time(nullptr)) {
            removeSession(id);
        }
    }
}

// Empty when no volume has one.
std::string temporaryFolderOnVolume() {
    char folder[PATH_MAX] = "";
    tag_QORVVOLINFOLIST* volumes = QORVMountVolAllEnum(nullptr, kLocationInternal, kDataVolume);
    for (const auto* volume = volumes; volume && !*folder; volume = volume->pNext) {
        QORVShareTmpPathGet(volume->info.mountPath, folder, sizeof folder);
    }
    QORVMountVolInfoFree(volumes);
    return folder;
}

}  // namespace

namespace QORV::Backup {

bool TimedSession::create(Type type, int seconds) {
    PLATFORM_CALL_NAMED("TimedSession::create", false, type, seconds);
    removeExpiredSessions();
    const std::string parent = type == TEMP_VOLUME ? temporaryFolderOnVolume() : "/tmp";
    const std::string id = randomId();
    const std::string path = parent + "/session_" + id;
    Json::Value stored;
    stored["path"] = path;
    stored["expires"] = Json::Int64{std::time(nullptr) + seconds};
    if (parent.empty() || !kSessions.put(id, stored) || mkdir(path.c_str(), S_IRWXU) != 0) {
        kSessions.erase(id);
        return fail(kErrIo, false);
    }
    _id = id;
    _path = path;
    return true;
}

bool TimedSession::load(const std::string& id) {
    PLATFORM_CALL_NAMED("TimedSession::load", false, id);
    removeExpiredSessions();
    const std::string path = kSessions.get(id)["path"].asString();
    if (!BRIKCFileCheckDir(path.c_str())) {
        return fail(kErrNotFound, false);
    }
    _id = id;
    _path = path;
    return true;
}

bool TimedSession::destroy() {
    PLATFORM_CALL_NAMED("TimedSession::destroy", false, _id);
    if (!removeSession(_id)) {
        return fail(kErrIo, false);
    }
    *this = {};
    return true;
}

}  // namespace QORV::Backup

void standin::expireSessions() {
    for (const std::string& id : kSessions.keys()) {
        Json::Value stored = kSessions.get(id);
        stored["expires"] = 0;
        kSessions.put(id, stored);
    }
}
