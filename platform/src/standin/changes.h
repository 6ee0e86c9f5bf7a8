// Lets a process remember what it has read of the stand-in's state, for as long as no process changes any of it.
#pragma once

#include <cstdint>

namespace standin {

/// A counter that all processes of the appliance have in shared memory. It outlives a provisioning.
inline constexpr char kChangeCounter[] = "/.changes";

/// To be called after each change.
void noteChange();

/// False when anything has changed since this was last asked with the same mark, which begins as 0. A change that a
/// dead process left half-done is then finished first, so that what is read next is whole.
bool isUnchangedSince(uint64_t& mark);

}  // namespace standin
