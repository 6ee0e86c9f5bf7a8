#include "share/share_record.h"

#include <climits>

#include <qorvconf-backup/utility.h>

using namespace confbkp;

int QORVConfbkpShareDestory(_tag_qorv_conf_share* rec) {
    if (!rec) {
        return -1;
    }
    for (char** text :
         {&rec->name, &rec->description, &rec->path, &rec->rwList, &rec->roList, &rec->denyList, &rec->acl}) {
        releaseText(*text);
    }
    QORVNFSRuleExtFree(std::exchange(rec->nfsRules, nullptr));
    return 0;
}

namespace confbkp {

void resetRecord(_tag_qorv_conf_share& rec) {
    QORVConfbkpShareDestory(&rec);
    rec = {};
}

std::optional<std::string> dataPathOf(const Share& share, Where where) {
    if (!(share.status & kShareEncryption)) {
        return share.path;
    }
    char path[PATH_MAX] = "";
    if (BRIKShareEncryptPathGet(share.path, path, sizeof path) < 0) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKShareEncryptPathGet() failed!");
        return std::nullopt;
    }
    return path;
}

bool ShareNames::loadBackup(_tag_qorv_confbkp* h, Where where) {
    if (QORVConfbkpShareEnum(h, _backup.out()) < 0) {
        LOG_ERROR_AT(where, "QORVConfbkpShareEnum() failed");
        return false;
    }
    BRIKCSzListSortItems(_backup.get(), kSortIgnoringCase);
    return true;
}

bool ShareNames::loadLocal(Where where) {
    if (QORVShareEnum(_local.out(), kSharesOfEveryKind) < 0) {
        LOG_ERROR_AT(where, "[%X] Failed to QORVShareEnum", BRIKCErrGet());
        return false;
    }
    BRIKCSzListSortItems(_local.get(), kSortIgnoringCase);
    return true;
}

CString ShareNames::newNameFor(const Share& local) const {
    return CString(
        QORVConfbkpNewNameGet(local.name, kShareNameSize, kShareNameCharacters, _local.get(), _backup.get()));
}

Answer<> isOfAnotherKind(const Share* current, bool isEncryption, bool isWinShare) {
    const auto local = readFlags(current, {&kEncryptionFlag, &kWinShareFlag});
    if (!local) {
        return Answer<>::unknown();
    }
    const auto [isLocalEncryption, isLocalWinShare] = *local;
    return Answer<>::of(isEncryption || isLocalEncryption || isLocalWinShare != isWinShare);
}

Answer<> needsRenameOutOfTheWay(const Share* current, const _tag_qorv_conf_share* backup) {
    if (!backup) {
        return Answer<>::found();
    }
    return isOfAnotherKind(current, backup->ShareStatus & kShareEncryption, backup->ShareStatus & kShareWindowsStyle);
}

Answer<> ShareFlag::read(const Share* share, Where where) const {
    int on = 0;
    if (get(share, &on) < 0) {
        LOG_ERROR_AT(where, "%s", getFailure);
        return Answer<>::unknown();
    }
    return Answer<>::of(on != 0);
}

bool ShareFlag::write(Share* share, bool on, Where where) const {
    if (set(share, on) < 0) {
        LOG_ERROR_AT(where, "%s", setFailure);
        return false;
    }
    return true;
}

}  // namespace confbkp
