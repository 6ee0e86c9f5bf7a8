/*
 * Gives the appliance its identity towards the online services, whose host names the factory step
 * points at the loopback address. The sample step replaces the serial number before it logs in.
 */
#include <standin/files.h>
#include <standin/online.h>

#include "cloud_hosts.h"
#include "seed.h"

namespace image {
namespace {

void factory() {
    must(standin::setInstallId(standin::randomId()));
    must(standin::setSerialNumber("Q420F0000001"));
    must(standin::appendToFile("/etc/hosts", "127.0.0.1 " QORVCONF_STORE_HOST " " QORVCONF_KMS_HOST "\n"));
}

void sample() {
    must(standin::setSerialNumber("Q420S0000002"));
    must(standin::logInOnline());
}

const Seed kSeed(Stage::System, factory, sample);

}  // namespace
}  // namespace image
