// Taking the lock files of run/locks.h: never by waiting without a bound.
#pragma once

#include <chrono>

#include "util/answer.h"
#include "util/owned.h"

namespace confbkp::run {

/// A lock file of the platform's lock folder, open and close-on-exec, so that no program that this process runs holds
/// it by chance. Empty, logged, when it cannot be had.
FileDescriptor openLock(const char* name);

/// flock(2) without waiting: found when taken, absent when another holds it, unknown (logged) when the call failed.
Answer<> take(const FileDescriptor& fd, int operation, const char* name);

/// Tries again after each pause until the time has passed on a clock that no change of the time of day moves; found,
/// or unknown with a log line that names the lock.
Answer<> takeWithin(const FileDescriptor& fd, int operation, const char* name, std::chrono::seconds wait,
                    double pauseSeconds);

/// The same for a wait that is as long as its pauses together: each goes through the platform.
Answer<> takeWithinPauses(const FileDescriptor& fd, int operation, const char* name, std::chrono::seconds wait,
                          double pauseSeconds);

}  // namespace confbkp::run
