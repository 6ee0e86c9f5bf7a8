#include <qorvconf-backup/service/name_map.h>
#include <qorvconf-backup/utility.h>

#include "account/tables.h"

using namespace confbkp;

namespace {

bool append(BRIKSZLIST** list, const char* text) {
    if (BRIKCSzListPush(list, text) < 0) {
        LOG_ERROR("BRIKCSzListPush() failed! qorverr=[0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    return true;
}

bool isAnswered(const UserLookup& user, const char* nameOrUid) {
    if (user.failed) {
        LOG_PLATFORM_ERROR("Failed to look up the user [%s]", nameOrUid);
    }
    return !user.failed;
}

int handOut(const StringList& items, const char* sep, char** out) {
    *out = nullptr;
    assignText(*out, join({items.begin(), items.end()}, sep));
    return 0;
}

}  // namespace

int QORVConfbkpUserMapOne(_tag_qorv_confbkp* h, const char* backupName, char** newName) try {
    return mapName(h, kUsers, backupName, newName);
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpUserMapList(_tag_qorv_confbkp* h, BRIKSZLIST* backupNames, BRIKSZLIST** newNames) try {
    if (!checkArgument(backupNames, "NULL != pBackupNames") || !checkArgument(newNames, "NULL != ppNewNames")) {
        return -1;
    }
    for (const char* backupName : itemsOf(backupNames)) {
        const FoundAccount user = mapName(h, kUsers, backupName);
        if (user.isUnknown() || (user.isFound() && !append(newNames, user->name.c_str()))) {
            return -1;
        }
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpUserMapSzNames(_tag_qorv_confbkp* h, const char* sep, char** names) {
    return ConfbkpStrSepTrans(QORVConfbkpUserMapList, h, sep, names);
}

int ConfBkpUserNameListToSzUids(BRIKSZLIST* names, const char* sep, char** uids) try {
    if (!checkArgument(names, "NULL != pNameList") || !checkArgument(sep, "NULL != szSep") ||
        !checkArgument(uids, "NULL != pszUids")) {
        return -1;
    }
    StringList found;
    for (const char* name : itemsOf(names)) {
        const UserLookup user(QORVUserGet, name);
        if (!isAnswered(user, name) ||
            (user.record && !append(found.out(), std::to_string(user.record->uid).c_str()))) {
            return -1;
        }
    }
    return handOut(found, sep, uids);
} catch (...) {
    return failOnException(-1);
}

int ConfBkpUidListToUserNameList(BRIKSZLIST* uids, BRIKSZLIST** names) try {
    if (!checkArgument(uids, "NULL != pUidList") || !checkArgument(names, "NULL != ppNameList")) {
        return -1;
    }
    for (const char* item : itemsOf(uids)) {
        const auto uid = parseNumber<uid_t>(item);
        if (!uid) {
            LOG_ERROR("Fail to strtoul() with pUidList->pszItem[i]=[%s]", item);
            continue;
        }
        const UserLookup user(QORVUserGetByUID, *uid);
        if (!isAnswered(user, item) || (user.record && !append(names, user.record->name))) {
            return -1;
        }
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}

int ConfBkpSzUidsToSzUserNames(const char* uids, const char* sep, char** names) try {
    if (!checkArgument(sep, "NULL != szSep") || !checkArgument(names, "NULL != pszNames")) {
        return -1;
    }
    StringList items;
    if (uids && *uids && BRIKCStrSep(uids, sep, items.out()) < 0) {
        LOG_PLATFORM_ERROR("BRIKCStrSep() failed");
        return -1;
    }
    StringList found;
    if (ConfBkpUidListToUserNameList(items.get(), found.out()) < 0) {
        LOG_ERROR("ConfBkpUidListToUserNameList() failed");
        return -1;
    }
    return handOut(found, sep, names);
} catch (...) {
    return failOnException(-1);
}
