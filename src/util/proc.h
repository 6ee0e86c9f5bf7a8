#pragma once

#include <optional>
#include <string>
#include <vector>

namespace confbkp {

struct ProgramEnd {
    bool wasStarted = false;
    std::optional<int> exitStatus;  ///< Nothing when a signal ended the program. 1 when it could not be run.
};

/// Runs a program and waits for it. The exit status is the program's own, also in a process that ignores SIGCHLD or
/// reaps its children elsewhere.
ProgramEnd runProgram(const char* path, const std::vector<std::string>& argv);

}  // namespace confbkp
