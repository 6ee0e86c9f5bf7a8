#include <qorv/domain.h>

#include <qorvconf-backup/service/domain.h>

#include "util/strings.h"

using namespace confbkp;

namespace {

constexpr char kSeparator[] = ",";

std::string joinNames(const StringList& names) {
    return join({names.begin(), names.end()}, kSeparator);
}

bool splitNames(const char* text, StringList& names) {
    if (*orEmpty(text) && BRIKCStrSep(text, kSeparator, names.out()) < 0) {
        LOG_ERROR("BRIKCSzStrSep failed [0x%04X %s:%d]", PLATFORM_ERROR);
        return false;
    }
    return true;
}

}  // namespace

int QORVConfbkpADAdminGet(ConfbkpADConf* conf) try {
    if (!conf) {
        LOG_ERROR("Bad parameter");
        return -1;
    }
    StringList groups;
    StringList users;
    if (QORVGroupDomainAdminListGet(groups.out(), users.out()) < 0) {
        LOG_ERROR("QORVGroupDomainAdminListGet failed [0x%04X %s:%d]", PLATFORM_ERROR);
        return -1;
    }
    assignText(conf->szDomainAdminGroups, joinNames(groups));
    assignText(conf->szDomainAdminUsers, joinNames(users));
    return 0;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpADAdminSet(ConfbkpADConf* conf) try {
    StringList groups;
    StringList users;
    if (!conf || !splitNames(conf->szDomainAdminGroups, groups) || !splitNames(conf->szDomainAdminUsers, users)) {
        return -1;
    }
    // A backup from before these lists says nothing about them, which is not the same as two empty ones.
    const bool hasLists = conf->szDomainAdminGroups || conf->szDomainAdminUsers;
    if (QORVWinsDomainSetAdminList(hasLists ? groups.get() : nullptr, hasLists ? users.get() : nullptr) < 0) {
        LOG_ERROR("QORVWinsDomainSetAdminList failed [0x%04X %s:%d]", PLATFORM_ERROR);
        return -1;
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
