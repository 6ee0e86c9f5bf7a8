#include "run/claims.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "run/common.h"
#include "run/locks.h"
#include "run/record.h"
#include "util/file.h"
#include "util/json.h"

namespace confbkp {
namespace {

using run::removeFile;

std::mutex claimsGuard;
// Never destroyed: a process that ends without removing its tasks leaves their claims for a sweep to judge.
std::map<std::string, UnpackClaim>& heldClaims() {
    static auto* claims = new std::map<std::string, UnpackClaim>;
    return *claims;
}

}  // namespace

std::optional<UnpackClaim> UnpackClaim::make() {
    if (!makePrivateFolder(kRestoreRecordFolder) || !makePrivateFolder(kClaimFolder)) {
        return std::nullopt;
    }
    std::string path = std::string(kClaimFolder) + "/.claim_XXXXXX";
    FileDescriptor fd(mkostemp(path.data(), O_CLOEXEC));
    if (!fd || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        LOG_ERROR("Failed to claim a session in [%s], err=[%d/%m]", kClaimFolder, errno);
        if (fd) {
            unlink(path.c_str());
        }
        return std::nullopt;
    }
    // Locked before a sweep can see it.
    std::string visible = path;
    visible.erase(visible.rfind('/') + 1, 1);
    if (rename(path.c_str(), visible.c_str()) != 0) {
        LOG_ERROR("Failed to claim a session as [%s], err=[%d/%m]", visible.c_str(), errno);
        unlink(path.c_str());
        return std::nullopt;
    }
    return UnpackClaim(std::move(visible), std::move(fd));
}

UnpackClaim::~UnpackClaim() {
    if (_fd) {
        static_cast<void>(removeFile(_path.c_str()));
    }
}

bool UnpackClaim::name(const std::string& taskId, const std::string& sessionId, const std::string& root) {
    Json::Value claim(Json::objectValue);
    claim["task"] = taskId;
    claim["session"] = sessionId;
    claim["root"] = root;
    _sessionId = sessionId;
    _root = root;
    return OR_LOG(ftruncate(_fd.get(), 0) == 0 && writeAll(_fd.get(), toString(claim)) && fsync(_fd.get()) == 0,
                  "Failed to write [%s], err=[%d/%m]", _path.c_str(), errno);
}

void keepClaim(const std::string& taskId, UnpackClaim claim) {
    const std::scoped_lock guard(claimsGuard);
    heldClaims().insert_or_assign(taskId, std::move(claim));
}

bool dropClaim(const std::string& taskId, bool removeBackup) {
    const std::scoped_lock guard(claimsGuard);
    const auto held = heldClaims().find(taskId);
    if (held == heldClaims().end()) {
        return true;
    }
    // A backup that stays keeps its claim, for a sweep to take once this process is gone.
    if (removeBackup && !removeUnpackedBackup(held->second._root, held->second._sessionId)) {
        return false;
    }
    heldClaims().erase(held);
    return true;
}

}  // namespace confbkp
