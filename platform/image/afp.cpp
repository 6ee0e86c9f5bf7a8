/*
 * Sets the AFP options to off in the factory step; the sample step enables the service and turns
 * on the transfer log and quick disconnect, leaving afp_umask alone.
 */
#include <qorv/afp.h>
#include <qorv/keyfile.h>
#include <qorv/systemd.h>

#include "seed.h"

namespace image {
namespace {

void factory() {
    must(BRIKCINFOSetKeyValue("afpxferlog", "no"));
    must(BRIKCINFOSetKeyValue("afp_umask", "no"));
    must(QORVAFPDisconnectQuickSet(0));
}

void sample() {
    must(QORVSystemdEnable("atalk"));
    must(BRIKCINFOSetKeyValue("afpxferlog", "yes"));
    must(QORVAFPDisconnectQuickSet(1));
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
