/*
 * Turns user homes off in the factory step; the sample step turns them on for local accounts, on
 * the volume where the Shares stage has put homes.
 */
#include <qorv/home.h>

#include "seed.h"

namespace image {
namespace {

void factory() {
    must(QORVUserHomeDisable());
}

void sample() {
    must(QORVUserHomeEnablePure("/volume1", AUTH_LOCAL, 0, 0));
    must(QORVRecycleHomeShareStatusSet(1));
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
