#include "support/backup.h"

namespace {

using VolumeExport = OnFactoryAppliance;

TEST_F(VolumeExport, ListsEveryVolumeWhateverItsState) {
    standin::putVolume({7, kLocationExternal, FsType::Ntfs, 0, 0, "/volumeUSB1"});
    const Backup backup = Backup::ofRoutine("volume");
    EXPECT_THAT(backup.sql("select * from confbkp_volume_tb"),
                ElementsAre("1|1|2|/volume1", "2|1|3|/volume2", "7|2|5|/volumeUSB1"));

    backup.sql("drop table confbkp_volume_tb");
    EXPECT_EQ(backup.exportRoutine("volume"), -1);
}

}  // namespace
