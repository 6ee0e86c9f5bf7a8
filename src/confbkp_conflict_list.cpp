#include <algorithm>

#include <qorvconf-backup/conflict_list.h>
#include <qorvconf-backup/import.h>
#include <qorvconf-backup/service/group.h>
#include <qorvconf-backup/service/share.h>
#include <qorvconf-backup/service/user.h>

#include "confbkp_handle.h"
#include "util/record_walk.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

// The answer of the account modules' checks when what they look for is there.
constexpr int kYes = 1;

Handle openDatabaseBackup(const char* dir, BRIKSZLIST* services, int overwrite) {
    Handle h(ConfBkpAllocV3(dir, services, overwrite));
    if (!h) {
        LOG_ERROR("ConfBkpAllocV3() failed");
    }
    return h;
}

Handle openStreamBackup(const char* dir, int overwrite) {
    Handle h(ConfBkpAllocV1V2(dir, overwrite));
    if (!h) {
        LOG_ERROR("ConfBkpAllocV1V2() failed");
    }
    return h;
}

template <class Visit>
int walkKnownRecords(_tag_qorv_confbkp* h, Visit visit) {
    return walkRecords(h, [&](long id) {
        if (QORVSysbkpIGetIdx(id) < 0) {
            LOG_ERROR("unknown command [%ld]", id);
            return -1;
        }
        return visit(id);
    });
}

bool listUsers(_tag_qorv_confbkp* h, BRIKSZHASH** users) {
    if (users && *users && QORVConfbkpUserConflictList(h, users) < 0) {
        LOG_ERROR("QORVConfbkpUserConflictList() failed");
        return false;
    }
    return true;
}

bool listGroups(_tag_qorv_confbkp* h, BRIKSZHASH** groups) {
    if (groups && *groups && QORVConfbkpGroupConflictList(h, groups) < 0) {
        LOG_ERROR("QORVConfbkpGroupConflictList() failed");
        return false;
    }
    return true;
}

bool listShares(_tag_qorv_confbkp* h, bool isAskedFor, Json::Value& shareList) {
    if (isAskedFor && !ConfbkpShareConflictList(h, shareList)) {
        LOG_ERROR("ConfbkpShareConflictList() failed");
        return false;
    }
    return true;
}

// 1, 0 or -1.
int losesName(_tag_qorv_confbkp* h, const char* user) {
    StringHash renamed;
    if (!listUsers(h, renamed.out())) {
        return -1;
    }
    return renamed.find(orEmpty(user)) ? kYes : 0;
}

// A limit check that fails gives no all-clear: the restore would then meet a limit that nobody was told of.
int limitResult(int check, int tooMany) {
    return check == kYes ? tooMany : std::min(check, 0);
}

int checkLimitsOfDatabase(_tag_qorv_confbkp* h, bool ofUsers, bool ofGroups, int& max) {
    if (const int users = ofUsers ? limitResult(ConfbkpUserLimitCheckV2V3V4(h, &max), kTooManyUsers) : 0) {
        return users;
    }
    return ofGroups ? limitResult(ConfbkpGroupLimitCheckV2V3V4(h, &max), kTooManyGroups) : 0;
}

}  // namespace

int QORVConfBkpUGConflictListV3(const char* dir, BRIKSZLIST* services, int overwrite, BRIKSZHASH** users,
                                BRIKSZHASH** groups, bool share, Json::Value& shareList) try {
    const Handle h = openDatabaseBackup(dir, services, overwrite);
    const auto isRestored = [&](const char* service) { return ConfBkpIsRstService(h.get(), service); };
    const bool isListed = h && (!isRestored("user") || listUsers(h.get(), users)) &&
                          (!isRestored("group") || listGroups(h.get(), groups)) &&
                          (!isRestored("share") || listShares(h.get(), share, shareList));
    return isListed ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfBkpUGConflictListV2(const char* dir, int overwrite, BRIKSZHASH** users, BRIKSZHASH** groups, bool share,
                                Json::Value& shareList) try {
    const Handle h = openStreamBackup(dir, overwrite);
    if (!h) {
        return -1;
    }
    return walkKnownRecords(h.get(), [&](long id) {
        const bool isListed = (id != kRecordUsers || listUsers(h.get(), users)) &&
                              (id != kRecordGroups || listGroups(h.get(), groups)) &&
                              (id != kRecordShares || listShares(h.get(), share, shareList));
        return isListed ? 0 : -1;
    });
} catch (...) {
    return failOnException(-1);
}

int QORVConfBkpShareConflictListV1(const char* dir, int overwrite, bool share, Json::Value& shareList) {
    return QORVConfBkpUGConflictListV2(dir, overwrite, nullptr, nullptr, share, shareList);
}

int QORVConfBkpNeedChangeAccountV3(const char* dir, BRIKSZLIST* services, int overwrite, const char* user) try {
    const Handle h = openDatabaseBackup(dir, services, overwrite);
    if (!h) {
        return -1;
    }
    if (const int answer = ConfBkpIsRstService(h.get(), "user") ? losesName(h.get(), user) : 0) {
        return answer;
    }
    return ConfBkpIsRstService(h.get(), "group") ? QORVConfbkpGroupNotAdminV3(h.get(), user) : 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfBkpNeedChangeAccountV2(const char* dir, int overwrite, const char* user) try {
    const Handle h = openStreamBackup(dir, overwrite);
    if (const int answer = h ? losesName(h.get(), user) : -1) {
        return answer;
    }
    return walkKnownRecords(
        h.get(), [&](long id) { return id == kRecordGroups ? QORVConfbkpGroupNotAdminV2(h.get(), user) : 0; });
} catch (...) {
    return failOnException(-1);
}

int QORVConfBkpUGLimitCheckV3V4(const char* dir, BRIKSZLIST* services, int& max) try {
    const Handle h = openDatabaseBackup(dir, services, 0);
    return h ? checkLimitsOfDatabase(h.get(), ConfBkpIsRstService(h.get(), "user"),
                                     ConfBkpIsRstService(h.get(), "group"), max)
             : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfBkpUGLimitCheckV2(const char* dir, int& max) try {
    const Handle h = openStreamBackup(dir, 0);
    return h ? checkLimitsOfDatabase(h.get(), true, true, max) : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfBkpUGLimitCheckV1(const char* dir, int& max) try {
    const Handle h = openStreamBackup(dir, 0);
    if (!h) {
        return -1;
    }
    return walkKnownRecords(h.get(), [&](long id) {
        if (id == kRecordUsers) {
            return limitResult(ConfbkpUserLimitCheckV1(h.get(), &max), kTooManyUsers);
        }
        return id == kRecordGroups ? limitResult(ConfbkpGroupLimitCheckV1(h.get(), &max), kTooManyGroups) : 0;
    });
} catch (...) {
    return failOnException(-1);
}

}  // namespace QORV::Backup
