// A restore that dies as a power cut would end it, for the modules whose rules keep what this system has.
#pragma once

#include "support/backup.h"

/// Restores as chosen from the archive, and kills the restore with all its processes, its import step included, as
/// soon as it makes the call (with the argument, where one is given). It has changed what it changed until then, and
/// left its record, so that the next restore is one more try at the same change.
void restoreDyingAt(const std::string& archive, const RestoreChoice& choice, const char* call,
                    const char* argument = "");
