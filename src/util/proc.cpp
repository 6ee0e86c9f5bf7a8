#include "util/proc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include <qorvconf-backup/utility.h>

#include "util/file.h"
#include "util/log.h"
#include "util/strings.h"

using namespace confbkp;

namespace {

struct Pipe {
    Pipe() {
        if (std::array<int, 2> ends{}; pipe2(ends.data(), O_CLOEXEC) == 0) {
            reader = FileDescriptor(ends[0]);
            writer = FileDescriptor(ends[1]);
        }
    }

    FileDescriptor reader;
    FileDescriptor writer;
};

[[noreturn]] void becomeProgram(const char* path, const char* const* argv, int statusIfNotRun) {
    execv(path, const_cast<char* const*>(argv));
    _exit(statusIfNotRun);
}

void appendLines(std::string_view output, BRIKSZLIST** list) {
    std::vector<std::string> lines = split(output, '\n');
    if (lines.back().empty()) {
        lines.pop_back();
    }
    for (std::string& line : lines) {
        if (const char* trimmed = BRIKCStrTrimSpace(line.data(), 0)) {
            BRIKCSzListPush(list, trimmed);
        }
    }
}

// What execv takes; it points into argv.
std::vector<const char*> argumentVector(const std::vector<std::string>& argv) {
    std::vector<const char*> words;
    words.reserve(argv.size() + 1);
    for (const std::string& word : argv) {
        words.push_back(word.c_str());
    }
    words.push_back(nullptr);
    return words;
}

// Sets the caller's treatment of SIGCHLD aside while it lives, so that the exit status stays ours to collect.
class StandardChildSignal {
public:
    StandardChildSignal() {
        const struct sigaction standard {};
        sigaction(SIGCHLD, &standard, &_callers);
    }
    ~StandardChildSignal() { sigaction(SIGCHLD, &_callers, nullptr); }
    StandardChildSignal(const StandardChildSignal&) = delete;
    StandardChildSignal& operator=(const StandardChildSignal&) = delete;

private:
    struct sigaction _callers {};
};

[[noreturn]] void becomeProgramReadingFrom(int input, int output, int errors, const char* path,
                                           const char* const* argv) {
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        fcntl(fd, F_SETFD, 0);
    }
    // The program holds nothing of the caller's but what it is given: no lock, no database.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    becomeProgram(path, argv, EXIT_FAILURE);
}

// Reads both pipes until the program has closed them, or until onOutput wants no more.
bool drain(FileDescriptor& output, FileDescriptor& errors, std::string& errorText,
           const std::function<bool(std::string_view)>& onOutput) {
    constexpr size_t kErrorCap = 16UL * 1024;
    std::array<char, 16UL * 1024> block{};
    while (output || errors) {
        std::array<pollfd, 2> ends{{{output ? output.get() : -1, POLLIN, 0}, {errors ? errors.get() : -1, POLLIN, 0}}};
        if (TEMP_FAILURE_RETRY(poll(ends.data(), ends.size(), -1)) < 0) {
            return false;
        }
        if (ends[0].revents != 0) {
            const ssize_t count = TEMP_FAILURE_RETRY(read(output.get(), block.data(), block.size()));
            if (count <= 0) {
                output.close();
            } else if (!onOutput(std::string_view(block.data(), count))) {
                return false;
            }
        }
        if (ends[1].revents != 0) {
            const ssize_t count = TEMP_FAILURE_RETRY(read(errors.get(), block.data(), block.size()));
            if (count <= 0) {
                errors.close();
            } else {
                errorText.append(block.data(),
                                 std::min<size_t>(count, kErrorCap - std::min(kErrorCap, errorText.size())));
            }
        }
    }
    return true;
}

}  // namespace

ProgramReport confbkp::runProgramReading(const char* path, const std::vector<std::string>& argv, int input,
                                         const std::function<bool(std::string_view)>& onOutput) {
    const std::vector<const char*> words = argumentVector(argv);

    ProgramReport report;
    Pipe output;
    Pipe errors;
    if (!output.reader || !errors.reader) {
        return report;
    }
    const StandardChildSignal childSignal;
    const pid_t child = fork();
    if (child < 0) {
        return report;
    }
    if (child == 0) {
        becomeProgramReadingFrom(input, output.writer.get(), errors.writer.get(), path, words.data());
    }
    report.end.wasStarted = true;
    output.writer.close();
    errors.writer.close();
    if (!drain(output.reader, errors.reader, report.errors, onOutput)) {
        report.isStopped = true;
        kill(child, SIGKILL);
    }
    output.reader.close();
    errors.reader.close();
    if (int status = 0; TEMP_FAILURE_RETRY(waitpid(child, &status, 0)) == child) {
        report.end = programEnd(status);
    }
    return report;
}

ProgramReport confbkp::runProgramReading(const char* path, const std::vector<std::string>& argv,
                                         const std::function<bool(std::string_view)>& onOutput) {
    const FileDescriptor nothing(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!nothing) {
        LOG_ERROR("Failed to open /dev/null, err=[%d/%m]", errno);
        return {};
    }
    return runProgramReading(path, argv, nothing.get(), onOutput);
}

ProgramEnd confbkp::programEnd(int status) {
    ProgramEnd end{true};
    if (WIFEXITED(status)) {
        end.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

int ConfBkpExecOut(const char** argv, BRIKSZLIST** ppList) try {
    if (!checkArgument(argv && argv[0], "NULL != argv && NULL != argv[0]") ||
        !checkArgument(ppList && *ppList, "NULL != ppList && NULL != *ppList")) {
        return -1;
    }
    std::vector<std::string> words;
    for (const char** word = argv; *word; ++word) {
        words.emplace_back(*word);
    }
    std::string text;
    const ProgramReport report = runProgramReading(argv[0], words, [&text](std::string_view output) {
        text.append(output);
        return true;
    });
    if (!report.end.exitStatus) {
        LOG_ERROR("[%s] did not run to its end", argv[0]);
        return -1;
    }
    appendLines(text, ppList);
    return 0;
} catch (...) {
    return failOnException(-1);
}
