/*
 * Enables the hybrid share unit in the factory step; the sample step writes its configuration,
 * which holds a token and so gets mode 0600.
 */
#include <qorv/systemd.h>
#include <standin/files.h>
#include <standin/hybrid_share.h>

#include "seed.h"

namespace image {
namespace {

void factory() {
    must(QORVSystemdEnable(standin::kHybridShareUnit));
}

void sample() {
    must(standin::writeFile(standin::kHybridShareConfig,
                            R"({"shares":[{"name":"archive","cache_gib":64,"token":"Sesame cloud"}]})", 0600));
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
