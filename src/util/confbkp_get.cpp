#include <cerrno>

#include <qorvconf-backup/record_stream.h>

#include "confbkp_handle.h"
#include "util/backup_path.h"
#include "util/system.h"

using namespace confbkp;

namespace {

template <class Id>
int idArrayGet(std::vector<Id>& restored, Id** ids, int* count) {
    if (!ids || !count) {
        return -1;
    }
    *ids = restored.empty() ? nullptr : restored.data();
    *count = static_cast<int>(restored.size());
    return 0;
}

const char* renameGet(const Renames& renames, const char* backupName) {
    const auto renamed = backupName ? renames.find(backupName) : renames.end();
    return renamed == renames.end() ? backupName : renamed->second.c_str();
}

}  // namespace

int ConfBkpIsOverwrite(_tag_qorv_confbkp* h) {
    return h ? h->isOverwrite : 0;
}

bool ConfBkpHasDb(_tag_qorv_confbkp* h) {
    return h && h->db;
}

bool ConfBkpIsRstService(_tag_qorv_confbkp* h, const char* name) {
    return h && contains(h->pRstServiceList.get(), name);
}

const char* ConfBkpDirPathGet(_tag_qorv_confbkp* h) {
    return h ? h->szDirPath.c_str() : nullptr;
}

const char* ConfBkpOpUserGet(_tag_qorv_confbkp* h) {
    return h && !h->szOpUserName.empty() ? h->szOpUserName.c_str() : nullptr;
}

BRIKSZLIST* ConfBkpUserNameListGet(_tag_qorv_confbkp* h) {
    return h && h->pRstUserNames ? h->pRstUserNames->get() : nullptr;
}

BRIKSZLIST* ConfBkpGroupNameListGet(_tag_qorv_confbkp* h) {
    return h && h->pRstGroupNames ? h->pRstGroupNames->get() : nullptr;
}

int ConfBkpUserIdArrayGet(_tag_qorv_confbkp* h, uid_t** ids, int* count) {
    return h ? idArrayGet(h->pRstUids, ids, count) : -1;
}

int ConfBkpGroupIdArrayGet(_tag_qorv_confbkp* h, gid_t** ids, int* count) {
    return h ? idArrayGet(h->pRstGids, ids, count) : -1;
}

const char* ConfBkpRestoreUserRenameGet(_tag_qorv_confbkp* h, const char* backupName) {
    return h ? renameGet(h->pUserRenames, backupName) : backupName;
}

const char* ConfBkpRestoreGroupRenameGet(_tag_qorv_confbkp* h, const char* backupName) {
    return h ? renameGet(h->pGroupRenames, backupName) : backupName;
}

int ConfBkpUserOldAppPrivListGet(_tag_qorv_confbkp* h, BRIKSZLIST** names, unsigned** words) {
    if (!h || !names || !words || !h->pRstUserNames || h->pOldUserAppPrivs.empty()) {
        return -1;
    }
    *names = h->pRstUserNames->get();
    *words = h->pOldUserAppPrivs.data();
    return 0;
}

int ConfBkpV1fdGet(_tag_qorv_confbkp* h) {
    return h ? h->v1fdHandle.get() : -1;
}

int ConfBkpV1VersionGet(_tag_qorv_confbkp* h) {
    return h ? h->v1Version : 0;
}

int ConBkpKfgVersionGet(_tag_qorv_confbkp* h) try {
    if (!checkArgument(h, "((void *)0) != pConfBkp")) {
        return -1;
    }
    const BackupEntry info = findInBackup(h->szDirPath, kInfoFile);
    if (!info.isFile()) {
        return info.isAbsent() ? 0 : -1;
    }
    return readFormatVersion(info.path).valueOr(-1);
} catch (...) {
    return failOnException(-1);
}

bool ConfBkpDBHasTable(_tag_qorv_confbkp* h, const char* table) try {
    const auto rows = query(h, Sql("SELECT name FROM sqlite_master WHERE type='table' AND name='%q'", table));
    return rows && rows->size() == 1;
} catch (...) {
    return failOnException(false);
}

Answer<int> confbkp::readFormatVersion(const std::string& infoPath, Where where) {
    const Answer<std::string> stated = readSetting(infoPath, "conf_version");
    if (!stated.isFound()) {
        LOG_PLATFORM_ERROR_AT(where, "BRIKCFileGetKeyValue() failed!! szPath=[%s]", infoPath.c_str());
        return stated.isUnknown() ? Answer<int>::unknown() : Answer<int>::absent();
    }
    const auto number = parseNumber<int>(stated->c_str());
    if (!number) {
        errno = EINVAL;
        LOG_ERROR_AT(where, "Fail to strtol() with szVersion=[%s], err=[%d/%m]", stated->c_str(), errno);
        return Answer<int>::absent();
    }
    return Answer<int>::found(*number);
}
