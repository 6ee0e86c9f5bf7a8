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

/// What a program that runProgramReading ran wrote on its standard error, up to a cap, and how it ended.
struct ProgramReport {
    ProgramEnd end;
    bool isStopped = false;  ///< It was killed before its end: the reader asked so, or its output could not be read.
    std::string errors;
};

/// Runs a program with input as its standard input and waits for it, also in a process that ignores SIGCHLD. The
/// program gets none of the caller's descriptors but these three. Its standard output goes to onOutput as it comes,
/// piece by piece; when onOutput returns false the program is killed. Standard error is kept, not shown.
ProgramReport runProgramReading(const char* path, const std::vector<std::string>& argv, int input,
                                const std::function<bool(std::string_view)>& onOutput);
/// The same with nothing on its standard input. It is not started, logged, when /dev/null cannot be opened.
ProgramReport runProgramReading(const char* path, const std::vector<std::string>& argv,
                                const std::function<bool(std::string_view)>& onOutput);

}  // namespace confbkp
