/*
 * Sets both ways of blocking logins, automatic and smart, through one helper that each step calls
 * with its own numbers.
 */
#include <array>

#include <qorv/login_block.h>

#include "seed.h"

namespace image {
namespace {

// The array's type fixes the count of smart block values: one too many doesn't compile, one too
// few becomes zero.
void setBlocking(const QORVAutoBlockConf& autoBlock, const std::array<unsigned, kSmartBlockValueCount>& smartBlock) {
    must(QORVAutoBlockConfSet(&autoBlock));
    SmartBlockHandle* handle = nullptr;
    SmartBlockInitialize(&handle);
    must(SmartBlockConfigSetAll(handle, smartBlock.data()));
    SmartBlockFinalize(handle);
}

void factory() {
    setBlocking({0, 0, 0}, {0, 5, 1, 30, 10, 1, 30});
}

void sample() {
    setBlocking({10, 5, 7}, {1, 3, 2, 60, 8, 4, 15});
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
