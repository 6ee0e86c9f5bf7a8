/*
 * Chooses how the appliance announces itself: over SSDP in the factory step, over Avahi with a
 * Time Machine share in the sample step, which also turns reflink copies on.
 */
#include <qorv/discovery.h>
#include <qorv/systemd.h>

#include "seed.h"

namespace image {
namespace {

void factory() {
    must(QORVSystemdEnable("ssdp"));
    must(QORVSDTimeMachineSet({}));
    must(QORVFileCopyReflinkEnable(0));
}

void sample() {
    must(QORVSystemdDisable("ssdp"));
    must(QORVSystemdEnable("avahi"));
    must(QORVSystemdEnable("pkg-qorvsamba-wstransfer-genconf.service"));
    must(QORVFileCopyReflinkEnable(1));

    // The share is added before the configuration is written and stored, and the struct is freed
    // only after both calls have read it. The Shares stage has created timemachine by then.
    QORVSDTimeMachine timeMachine{};
    must(QORVSDTimeMachineInit(&timeMachine));
    QORVSDTimeMachineEnableSMB(&timeMachine, 1);
    must(QORVSDTimeMachineAppendShare(&timeMachine, "timemachine"));
    must(QORVSDTimeMachineCreateAvahiConf(timeMachine));
    must(QORVSDTimeMachineSet(timeMachine));
    QORVSDTimeMachineFree(&timeMachine);
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
