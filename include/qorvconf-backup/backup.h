// Making a backup.
#pragma once

#include <cstddef>
#include <list>
#include <string>

#include <qorv/strings.h>

#include <qorvconf-backup/api.h>

namespace QORV::Backup {

class QORVCONF_API ConfigBackup {
public:
    struct ConfigServiceInfo {
        std::string id;     ///< Routine name.
        std::string text;   ///< Label key.
        std::string field;  ///< Category.
    };

    /// Writes a backup of the whole configuration. It is complete and on disk when this gives true; otherwise a file
    /// that was at the path is as it was.
    /// Exports may run side by side, and beside any call of restore.h but a running restore's start: while a restore
    /// runs, an export fails at once with the log line "A restore of the configuration is running, so the export is
    /// refused".
    static bool exportKfg(const std::string& path);
    /// Such as "nas01_20240305.kfg"; empty on failure.
    static std::string getKfgDefaultFileName();

    /// The services that a backup of this system holds, in tree order. ids must exist and is appended to.
    static bool getBackupServiceList(BRIKSZLIST** ids);
    static bool getBackupServiceList(std::list<ConfigServiceInfo>& out);
};

/// As exportKfg, with 0 or -1; -1 with errno EBUSY when a running restore refused it. A NULL path stands for the
/// default name in the current folder.
QORVCONF_API int QORVConfBkpExport(const char* path);

/// The name of this operating system, as backups state it.
QORVCONF_API std::string ConfbkpOSNameGet();

}  // namespace QORV::Backup

/// The default name of a backup, cut to size.
extern "C" QORVCONF_API int QORVConfbkpExportFileNameGet(char* buf, size_t size);
