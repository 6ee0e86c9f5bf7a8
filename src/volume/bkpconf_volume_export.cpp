/*
 * Writes a row for each mounted volume into confbkp_volume_tb. The list is read before the insert
 * is prepared, and one prepared statement then serves the whole loop. The first failure ends the
 * export with -1, and rows inserted before it are not taken back here.
 */
#include <qorvconf-backup/service/volume.h>

#include "settings/settings_record.h"
#include "util/prepared_statement.h"
#include "util/system.h"

using namespace confbkp;

int QORV::Backup::QORVConfbkpVolumeExport(_tag_qorv_confbkp* h) try {
    if (!checkParameters(h)) {
        return -1;
    }
    const auto listed = mountedVolumes();
    if (!listed) {
        return -1;
    }
    // A reference, not a copy: listed owns the nodes that the loop walks and has to outlive it.
    const VolumeList& volumes = *listed;
    if (QORVMountVolInfoCount(volumes.get(), nullptr) < 0) {
        LOG_ERROR("QORVMountVolInfoCount() failed[0x%04X %s:%d]", PLATFORM_ERROR);
        return -1;
    }
    PreparedStatement insert(
        h, Sql("INSERT INTO confbkp_volume_tb (vid, location, fstype, mount_point) VALUES(?1, ?2, ?3, ?4);"));
    if (!insert) {
        LOG_ERROR("Error: insert volume statement %s", insert.error());
        return -1;
    }
    for (const auto* node = volumes.get(); node; node = node->pNext) {
        const QORVVOLInfo& volume = node->info;
        if (!insert.bind(volume.id, volume.location, static_cast<int>(volume.fsType), volume.mountPath)) {
            LOG_ERROR("Error: binding volume insert statement failed %s", insert.error());
            return -1;
        }
        if (insert.step() != SQLITE_DONE) {
            LOG_ERROR("Error: inserting volume table failed %s", insert.error());
            return -1;
        }
    }
    return 0;
} catch (...) {
    return failOnException(-1);
}
