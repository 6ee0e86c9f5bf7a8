#include <cstdio>
#include <ctime>

#include <qorv/system.h>

#include <qorvconf-backup/backup.h>

#include "util/strings.h"

int QORVConfbkpExportFileNameGet(char* buf, size_t size) {
    if (!buf) {
        LOG_ERROR("Paramerer failed!");
        return -1;
    }
    confbkp::assignText({buf, size}, "");

    char host[kHostnameSize] = "";
    if (QORVLnxGetHostname(host) < 0) {
        LOG_ERROR("QORVLnxGetHostname failed.");
        return -1;
    }
    const time_t now = std::time(nullptr);
    tm local{};
    char date[sizeof "YYYYMMDD"] = "";
    if (now < 0 || !localtime_r(&now, &local) || std::strftime(date, sizeof date, "%Y%m%d", &local) == 0) {
        LOG_ERROR("Time get failed.");
        return -1;
    }
    return std::snprintf(buf, size, "%s_%s%s", host, date, ".kfg") < 0 ? -1 : 0;
}
