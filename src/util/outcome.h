// A restore goes on past a step that failed, and fails at the end, so that the task names the service. Each step logs
// its own failure where it happens; these only remember that one did.
#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>

namespace confbkp {

/// The results of steps that have all run, in the order written: allSucceeded({first(), second()}) runs both, whatever
/// the first gives. A step that stands on an earlier one is chained with && inside its own item.
[[nodiscard]] inline bool allSucceeded(std::initializer_list<bool> results) {
    return std::ranges::all_of(results, std::identity());
}

/// The same for a walk over items: every item's result is noted, and the walk goes on.
class Outcome {
public:
    /// Passes the result through, so that a step that stands on it can still be skipped.
    bool note(bool succeeded) {
        _failed = _failed || !succeeded;
        return succeeded;
    }
    void fail() { _failed = true; }

    bool succeeded() const { return !_failed; }
    /// The result of an import function: 0, or -1 when any step failed.
    int result() const { return _failed ? -1 : 0; }

private:
    bool _failed = false;
};

}  // namespace confbkp
