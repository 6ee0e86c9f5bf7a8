#include <qorvconf-backup/service/routercp.h>

#include "service/router_mirror.h"
#include "service/router_table.h"

using namespace confbkp;

int QORVConfbkpRouterCpExec(const char* source, const char* destination) try {
    return checkParameters(source && destination) ? runCopy(source, destination) : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterCpBackup(const char* livePath, _tag_qorv_confbkp* h) try {
    return checkParameters(livePath && h) ? Mirror(h).backUpFile(livePath) : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterCpRestore(const char* livePath, _tag_qorv_confbkp* h) try {
    return checkParameters(livePath && h) && Mirror(h).restoreFile(livePath) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterRmIfNotExist(const char* livePath, _tag_qorv_confbkp* h) try {
    return checkParameters(livePath && h) && Mirror(h).removeUnlessMirrored(livePath) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterCpBackupFiles(const char* filter, const char* liveFolder, _tag_qorv_confbkp* h, int type) try {
    const MirroredFiles files = filesIn(liveFolder, filter, kRestoreAndKeep, type);
    return checkParameters(liveFolder && h) && Mirror(h).backUpFolder(files) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}

int QORVConfbkpRouterCpRestoreFiles(const char* filter, const char* liveFolder, _tag_qorv_confbkp* h, int type,
                                    int mode) try {
    const MirroredFiles files = filesIn(liveFolder, filter, mode, type);
    return checkParameters(liveFolder && h) && Mirror(h).restoreFolder(files) ? 0 : -1;
} catch (...) {
    return failOnException(-1);
}
