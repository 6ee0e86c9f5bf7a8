/*
 * Writes the NFS configuration; the sample step also enables the server and puts a keytab in
 * place.
 */
#include <qorv/nfs_service.h>
#include <qorv/systemd.h>
#include <standin/files.h>

#include "seed.h"

namespace image {
namespace {

void factory() {
    // Fields not named are zero, so NFSv4 and the custom ports start out off.
    const QORVNFSConf conf{.readSize = 8192, .writeSize = 8192, .defUnixEnable = 1};
    must(QORVNFSConfSet(&conf));
}

void sample() {
    // This is a new struct, not an edit of the factory one: defUnixEnable isn't named and so goes
    // from 1 to 0.
    const QORVNFSConf conf{.readSize = 32768,
                           .writeSize = 16384,
                           .principal = "nfs/nas01.office.example@OFFICE.EXAMPLE",
                           .v4Enable = 1,
                           .statdPort = 662,
                           .nlmPort = 4045,
                           .customPortEnable = 1};
    must(QORVNFSConfSet(&conf));
    must(QORVSystemdEnable("nfs-server"));
    must(standin::writeFile(kNfsKeytabFile, "Sesame keytab", 0600));
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
