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

/// How a step ended, where true or false says too little. A step gives only those of these that it can end with.
enum class [[nodiscard]] StepResult{
    Done,
    /// The backup has nothing for it, as an older one lacks some rows: logged where that matters, but no failure.
    Skipped,
    /// Logged; the steps that do not stand on it still run.
    Failed,
    /// What the step stands on could not be read. Logged and failed; unlike Failed, the steps after it wait too.
    Unreadable,
};

[[nodiscard]] constexpr bool isFailure(StepResult result) {
    return result == StepResult::Failed || result == StepResult::Unreadable;
}

/// The same for a walk over items: every item's result is noted, and the walk goes on.
class Outcome {
public:
    /// Passes the result through, so that a step that stands on it can still be skipped.
    bool note(bool succeeded) {
        _failed = _failed || !succeeded;
        return succeeded;
    }
    StepResult note(StepResult result) {
        _failed = _failed || isFailure(result);
        return result;
    }
    void fail() { _failed = true; }

    [[nodiscard]] bool succeeded() const { return !_failed; }
    /// The result of an import function: 0, or -1 when any step failed.
    [[nodiscard]] int result() const { return _failed ? -1 : 0; }

private:
    bool _failed = false;
};

}  // namespace confbkp
