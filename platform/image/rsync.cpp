/*
 * Sets the rsync bandwidth plan in both steps; the sample step also enables the service and gives
 * its SSH daemon a port.
 */
#include <qorv/bandwidth_global.h>
#include <qorv/keyfile.h>
#include <qorv/systemd.h>

#include "seed.h"

namespace image {
namespace {

void factory() {
    // isEnabled isn't named and so is 0: no plan applies until the sample step stores one.
    const QORVBandwidthGlobalConf bandwidth{.service = kGlobalBandwidthRsync};
    must(QORVBandwidthGlobalConfSet(&bandwidth));
}

void sample() {
    must(QORVSystemdEnable("rsyncd"));
    must(BRIKCINFOSetKeyValue("rsync_sshd_port", "2873"));
    const QORVBandwidthGlobalConf bandwidth{.service = kGlobalBandwidthRsync, .isEnabled = 1, .plan = "weekdays"};
    must(QORVBandwidthGlobalConfSet(&bandwidth));
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
