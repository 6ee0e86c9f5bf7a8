/*
 * Writes the backup through the library's export call and turns any non-zero result into a
 * Failure.
 */
#include <cerrno>

#include <qorvconf-backup/backup.h>

#include "commands.h"

void exportBackup(const std::string& file) {
    if (QORV::Backup::QORVConfBkpExport(file.empty() ? nullptr : file.c_str()) != 0) {
        // errno is read straight after the failed call, before another can overwrite it.
        throw Failure(errno == EBUSY ? "a restore is running, so no backup was written; try again when it is over"
                                     : std::string("the export failed and no backup was written") + kSeeLog);
    }
}
