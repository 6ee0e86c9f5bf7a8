#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace confbkp {

struct ProgramEnd {
    bool wasStarted = false;
    std::optional<int> exitStatus;  ///< Nothing when a signal ended the program. 1 when it could not be run.
    int signal = 0;                 ///< The signal that ended it; 0 when none did, or when that is not known.
};

/// The end of a program as a status: an exit status, or the signal that ended it.
ProgramEnd programEnd(int status);

/// Runs a program and waits for it. The exit status is the program's own, also in a process that ignores SIGCHLD or
/// reaps its children elsewhere.
ProgramEnd runProgram(const char* path, const std::vector<std::string>& argv);

/// What a program that runProgramReading ran wrote on its standard error, up to a cap, and how it ended.
struct ProgramReport {
    ProgramEnd end;
    bool isStopped = false;  ///< It was killed before its end: the reader asked so, or its output could not be read.
    std::string errors;
};

/// Runs a program with input as its standard input and waits for it. Its standard output goes to onOutput as it
/// comes, piece by piece; when onOutput returns false the program is killed. Standard error is kept, not shown.
ProgramReport runProgramReading(const char* path, const std::vector<std::string>& argv, int input,
                                const std::function<bool(std::string_view)>& onOutput);

}  // namespace confbkp
