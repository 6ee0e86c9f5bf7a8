/*
 * Runs work in a forked child that a test can kill, and gathers what clean restores leave for
 * comparison. The child leads a process group of its own, so kill() ends it with its children,
 * while killCaller() ends it alone and lets them live on. Each way of ending, like wait(), reaps
 * the child and sets the stored id to -1, which turns the destructor's later kill() into a no-op.
 */
#include "system/death.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <standin/store.h>

#include <qorvconf-backup/restore_status.h>

namespace fs = std::filesystem;

OwnProcess::OwnProcess(const std::function<bool()>& body) : _pid(fork()) {
    if (_pid == 0) {
        // Parent and child both set the group, so that it exists whichever of them runs first.
        setpgid(0, 0);
        _exit(body() ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    setpgid(_pid, _pid);
}

int OwnProcess::wait() {
    int status = 0;
    waitpid(std::exchange(_pid, -1), &status, 0);
    return status;
}

void OwnProcess::killCaller() {
    ::kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
    _pid = -1;
}

void OwnProcess::kill() {
    if (_pid > 0) {
        ::kill(-_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
        _pid = -1;
    }
}

bool isLockFree(const std::string& name) {
    const int fd = open(("/run/lock/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    // A lock file that cannot be opened counts as free. A lock gained by this check itself goes
    // again with close().
    const bool isFree = fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return isFree;
}

pid_t importStep() {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (std::ranges::all_of(name, ::isdigit) &&
            contentOf(entry.path() / "cmdline").find("import_step2") != std::string::npos) {
            return std::stoi(name);
        }
    }
    return -1;
}

Texts activeUnits() {
    Texts units = standin::Table("units/active").keys();
    std::ranges::sort(units);
    return units;
}

bool isTask(const std::string& taskId) {
    return HVN::TaskUtil::checkTaskExists(QORV::Backup::kRestoreTaskOwner, taskId);
}

Texts configuration() {
    return exportedContents().value_or(Texts{"the export failed"});
}

const Restored& restored() {
    static const Restored known = [] {
        becomeSampleAppliance();
        Restored result{Backup::ofThisAppliance().archive()};
        becomeFactoryAppliance();
        standin::startJournal();
        EXPECT_EQ(restoreEverything(RestoreTask(result.archive)).result, ConfigRestore::kOk);
        // Read before the export and the second restore can add their calls.
        result.journal = standin::journal();
        result.once = configuration();
        result.units = activeUnits();
        EXPECT_EQ(restoreEverything(RestoreTask(result.archive)).result, ConfigRestore::kOk);
        result.twice = configuration();
        return result;
    }();
    return known;
}
