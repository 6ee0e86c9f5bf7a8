// What the tests of the whole library share.
#pragma once

#include <random>

#include "support/backup.h"

/// Asks a task all that a user interface asks, whatever the answers, and then restores all that it offers.
RestoreOutcome restoreEverything(const RestoreTask& task);

/// Fails the test when a log shows a secret of the sample, the import step crashed, or a temporary file stayed.
void expectNoTraces();

/// A long loop, cut into slices that run side by side. Each slice has a fixed seed, which --gtest_random_seed shifts.
struct Campaign : testing::TestWithParam<int> {
    static constexpr int kSlices = 8;

    size_t below(size_t limit) { return _random() % limit; }

    template <class Items>
    auto oneOf(const Items& items) {
        return items[below(std::size(items))];
    }

private:
    std::mt19937 _random{static_cast<unsigned>(GTEST_FLAG_GET(random_seed) * kSlices + GetParam())};
};
