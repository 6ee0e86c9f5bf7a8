#include <linux/close_range.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include <qorv/process.h>
#include <qorv/sub_process.h>
#include <standin/call.h>
#include <standin/files.h>

using namespace standin;

namespace {

constexpr int kEndedBySignal = 128;

int spawnAndWait(std::vector<std::string> command) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return fail(kErrNotFound);
    }
    if (TEMP_FAILURE_RETRY(waitpid(child, &status, 0)) < 0) {
        return fail(kErrIo);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kEndedBySignal + WTERMSIG(status);
}

// The caller's own treatment of SIGCHLD could take the exit status away, so it is set aside meanwhile.
int run(const std::vector<std::string>& command) {
    const struct sigaction standard {};
    struct sigaction callers {};
    sigaction(SIGCHLD, &standard, &callers);
    const int result = spawnAndWait(command);
    sigaction(SIGCHLD, &callers, nullptr);
    return result;
}

}  // namespace

int BRIKCExec(const char* program, const char* a1, const char* a2, const char* a3, const char* a4) {
    std::vector<std::string> command{program};
    for (const char* argument : {a1, a2, a3, a4}) {
        if (!argument) {
            break;
        }
        command.emplace_back(argument);
    }
    PLATFORM_CALL(-1, command);
    return run(command);
}

int BRIKCExecl(const char* program, int flags, ...) {
    std::vector<std::string> command{program};
    va_list arguments;
    va_start(arguments, flags);
    while (const char* argument = va_arg(arguments, const char*)) {
        command.emplace_back(argument);
    }
    va_end(arguments);
    PLATFORM_CALL(-1, command);
    return run(command);
}

void QORV::Backup::SubProcess::addArgList(const std::vector<std::string>& arguments) {
    _command.insert(_command.end(), arguments.begin(), arguments.end());
}

int QORV::Backup::SubProcess::call() const {
    PLATFORM_CALL_NAMED("SubProcess::call", -1, _command);
    return run(_command);
}

pid_t BRIKCReadPidFile(const char* path) {
    PLATFORM_CALL(-1, path);
    const auto text = readFile(path);
    return text ? std::atoi(text->c_str()) : fail(kErrNotFound);
}

int BRIKCProcAlive(pid_t pid) {
    PLATFORM_CALL(-1);
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

pid_t BRIKCProcFork() {
    PLATFORM_CALL(-1);
    return fork();
}

pid_t BRIKCProcForkEx(int flags) {
    PLATFORM_CALL(-1, flags);
    const pid_t child = fork();
    if (child == 0) {
        close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    }
    return child;
}

void BRIKCSleep(double seconds) {
    char length[32] = "";
    std::snprintf(length, sizeof length, "%.12g", seconds);
    const Call call(__func__, std::string(length));
    if (seconds > 0 && isSleepForReal()) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}
