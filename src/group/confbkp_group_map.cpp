#include <qorvconf-backup/service/name_map.h>

#include "account/tables.h"

using namespace confbkp;

int QORVConfbkpGroupMapOne(_tag_qorv_confbkp* h, const char* backupName, char** newName) try {
    return mapName(h, kGroups, backupName, newName);
} catch (...) {
    return failOnException(-1);
}
