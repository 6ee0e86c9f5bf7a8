// What the appliance held before a restore changed it, kept for the run after it when it dies.
//
// A rule that keeps what this system has ("a task that exists already keeps its settings") cannot tell the
// appliance's own state from a dead restore's half-work by looking at the appliance. So, while a restore runs, a step
// notes the state that it judges by before it changes anything, and a restore run again after a death judges by what
// the first run noted, not by what it finds. What was noted is forgotten only when a restore ends: until then every
// restore that follows a death is one more try at the same change.
#pragma once

#include <optional>
#include <string>

#include "run/locks.h"
#include "util/answer.h"
#include "util/log.h"

namespace confbkp {

/// The state that key names ("share [docs] exists", say) as it was before the first of the restores since the last one
/// that ended: what an earlier run noted, else live, which is noted first while a restore runs. Outside a restore
/// (the record is missing) it is live. Nothing, logged, when it can be neither read nor noted: the step cannot then
/// tell what is the appliance's own, and fails.
[[nodiscard]] std::optional<std::string> stateBeforeRestore(const std::string& key, const std::string& live,
                                                            Where where = Where());

/// For a state that is a yes or no.
[[nodiscard]] Answer<> stateBeforeRestore(const std::string& key, bool live, Where where = Where());
/// A text given as a pointer would be taken for a yes; it goes as a std::string.
Answer<> stateBeforeRestore(const std::string& key, const char* live, Where where = Where()) = delete;

/// At the end of a restore: the appliance is its own again, and nothing noted counts any longer.
[[nodiscard]] bool forgetStateBeforeRestore(Where where = Where());

}  // namespace confbkp
