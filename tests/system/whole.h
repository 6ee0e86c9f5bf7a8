// What the tests of the whole library share.
#pragma once

#include <optional>
#include <random>

#include "support/backup.h"

/// Asks a task all that a user interface asks, whatever the answers, and then restores all that it offers. The result
/// is that of the tree when the tree failed.
RestoreOutcome restoreEverything(const RestoreTask& task);

/// Fails the test when a log shows a secret of the sample, the import step crashed, or a temporary file stayed.
void expectNoTraces();

/// What an unpacked backup holds: every row as "table|cell|cell" and every other file as "path|content", sorted.
/// Cells are quoted, so that a blob shows whole and a NULL differs from its name.
Texts contentsOf(const Backup& backup);
Texts contentsOfFolder(const std::string& folder);
/// The same of an archive, which is unpacked and removed again; nothing when it does not unpack.
std::optional<Texts> contentsOfArchive(const std::string& archive);
/// The same of a whole export of the appliance as it is now; nothing when the export fails.
std::optional<Texts> exportedContents();
/// What lies in one only, each line marked "-" for the first or "+" for the second, at most so many lines.
std::string differencesOf(const Texts& expected, const Texts& actual, size_t mostLines = 12);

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
