#include <climits>

#include <qorvconf-backup/backup.h>
#include <qorvconf-backup/option_tree.h>

#include "util/strings.h"

using namespace confbkp;

namespace QORV::Backup {
namespace {

bool listServices(BRIKSZLIST** ids, BRIKSZLIST** texts, BRIKSZLIST** fields) {
    if (OptionTree(nullptr, true).BackupServiceList(ids, texts, fields) < 0) {
        LOG_ERROR("BackupServiceList() failed");
        return false;
    }
    return true;
}

}  // namespace

bool ConfigBackup::exportKfg(const std::string& path) {
    if (QORVConfBkpExport(path.c_str()) < 0) {
        LOG_ERROR("QORVConfBkpExport() failed, path=[%s]", path.c_str());
        return false;
    }
    return true;
}

std::string ConfigBackup::getKfgDefaultFileName() try {
    char name[PATH_MAX] = "";
    if (QORVConfbkpExportFileNameGet(name, sizeof name) < 0) {
        LOG_ERROR("QORVConfbkpExportFileNameGet() Failed.");
    }
    return name;
} catch (...) {
    return failOnException("");
}

bool ConfigBackup::getBackupServiceList(BRIKSZLIST** ids) try {
    return listServices(ids, nullptr, nullptr);
} catch (...) {
    return failOnException(false);
}

bool ConfigBackup::getBackupServiceList(std::list<ConfigServiceInfo>& out) try {
    out.clear();
    StringList ids;
    StringList texts;
    StringList fields;
    if (!listServices(ids.out(), texts.out(), fields.out())) {
        return false;
    }
    for (auto id = ids.begin(), text = texts.begin(), field = fields.begin(); id != ids.end(); ++id, ++text, ++field) {
        out.push_back({*id, *text, *field});
    }
    return true;
} catch (...) {
    return failOnException(false);
}

}  // namespace QORV::Backup
