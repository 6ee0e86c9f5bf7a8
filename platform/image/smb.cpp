#include <qorv/keyfile.h>
#include <qorv/smb.h>
#include <qorv/systemd.h>

#include "seed.h"

namespace image {
namespace {

void factory() {
    const QORVSMBAdvConf options{.symlinks = 1, .nestedGroups = 1, .encryptTransport = "auto", .smb2Leases = 1};
    must(QORVSMBAdvConfSet(options, kSmbFileServiceOptions));
    must(QORVSMBAdvConfSet(options, kSmbDomainOptions));
    must(BRIKCINFOSetKeyValue("smbxferlog", "no"));
}

// The local master browser stays off: restoring it would change the guest account.
void sample() {
    must(QORVSystemdEnable("pkg-qorvsamba-smbd"));
    must(QORVWinsSet("192.0.2.44"));
    must(QORVWinsSetGlobalSectionKey("min protocol", "SMB2_10"));
    must(BRIKCINFOSetKeyValue("smbxferlog", "yes"));
    must(QORVSMBAdvConfSet({.widelinks = 1,
                            .enableVetoFiles = 1,
                            .vetoFiles = "/*.tmp/Bob's/",
                            .serverSigning = kSigningForced,
                            .dirSort = 1,
                            .disableShadowCopy = 1,
                            .encryptTransport = "force",
                            .durableHandles = 1,
                            .catia = 1,
                            .optimizeDb = 1,
                            .accessBasedShareEnum = 1,
                            .logCreate = 1,
                            .logDelete = 1,
                            .logRename = 1},
                           kSmbFileServiceOptions));
}

// Before the other services, because a domain membership stands on these settings.
const Seed kSeed(Stage::Accounts, factory, sample);

}  // namespace
}  // namespace image
