#include "util/proc.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <csignal>

#include <qorv/process.h>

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

// Stands between the caller and the program, so that the program has a parent that treats SIGCHLD in the usual way.
[[noreturn]] void superviseProgram(const char* path, const char* const* argv, int report) {
    signal(SIGCHLD, SIG_DFL);
    const pid_t program = fork();
    if (program == 0) {
        becomeProgram(path, argv, EXIT_FAILURE);
    }
    int status = 0;
    const bool isReported = program > 0 && TEMP_FAILURE_RETRY(waitpid(program, &status, 0)) == program &&
                            write(report, &status, sizeof status) == sizeof status;
    _exit(isReported ? EXIT_SUCCESS : EXIT_FAILURE);
}

[[noreturn]] void becomeProgramWritingTo(int output, const char* const* argv) {
    constexpr int kCannotRun = 255;
    dup2(output, STDOUT_FILENO);
    fcntl(STDOUT_FILENO, F_SETFD, 0);
    if (const int null = open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
        dup2(null, STDERR_FILENO);
    }
    becomeProgram(argv[0], argv, kCannotRun);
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

}  // namespace

ProgramEnd confbkp::runProgram(const char* path, const std::vector<std::string>& argv) {
    std::vector<const char*> words;
    words.reserve(argv.size() + 1);
    for (const std::string& word : argv) {
        words.push_back(word.c_str());
    }
    words.push_back(nullptr);

    Pipe report;
    const pid_t supervisor = report.reader ? fork() : -1;
    if (supervisor < 0) {
        return {};
    }
    if (supervisor == 0) {
        superviseProgram(path, words.data(), report.writer.get());
    }
    report.writer.close();
    int status = 0;
    const bool isKnown = TEMP_FAILURE_RETRY(read(report.reader.get(), &status, sizeof status)) == sizeof status;
    TEMP_FAILURE_RETRY(waitpid(supervisor, nullptr, 0));
    return {true, isKnown && WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt};
}

int ConfBkpExecOut(const char** argv, BRIKSZLIST** ppList) try {
    if (!checkArgument(argv && argv[0], "NULL != argv && NULL != argv[0]") ||
        !checkArgument(ppList && *ppList, "NULL != ppList && NULL != *ppList")) {
        return -1;
    }
    Pipe output;
    const pid_t child = output.reader ? BRIKCProcForkEx(kForkFlags) : -1;
    if (child < 0) {
        LOG_ERROR("fork failed");
        return -1;
    }
    if (child == 0) {
        becomeProgramWritingTo(output.writer.get(), argv);
    }
    output.writer.close();
    const auto text = readUpTo(output.reader.get(), SIZE_MAX);
    output.reader.close();

    int status = 0;
    const bool hasExited =
        TEMP_FAILURE_RETRY(waitpid(child, &status, 0)) == child ? WIFEXITED(status) : errno == ECHILD;
    if (!text || !hasExited) {
        LOG_ERROR("[%s] did not run to its end", argv[0]);
        return -1;
    }
    appendLines(*text, ppList);
    return 0;
} catch (...) {
    return failOnException(-1);
}
