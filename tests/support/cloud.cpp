/*
 * Runs a cloud server beside the test's appliance, drives automatic backups against it, and holds
 * system locks from separate processes. The lock holder and the server each signal that they are
 * ready, by a byte in a pipe or by a file, before the test goes on. Backup runs are awaited as
 * children of the test process, and their exit status is the result.
 */
#include "support/cloud.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

#include <qorv/keyfile.h>
#include <qorv/session.h>

#include <qorvconf-backup/auto_backup_common.h>

HeldLock::HeldLock(int operation, const std::string& name) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    _holder = fork();
    if (_holder == 0) {
        // A restore holds its mark shared before it takes the run lock, so that an export tells it from a stranger.
        const bool isRestore = name == kRunLock && operation == LOCK_EX;
        const int mark = isRestore ? open("/run/lock/qorvconf-backup.restore", O_RDONLY | O_CREAT, 0644) : -1;
        const bool isMarked = !isRestore || (mark >= 0 && flock(mark, LOCK_SH | LOCK_NB) == 0);
        const int fd = open(("/run/lock/" + name).c_str(), O_RDONLY | O_CREAT, 0644);
        // LOCK_NB makes a lock that is already taken fail at once instead of waiting. The byte is
        // sent only after the locks are held, and the child then sleeps to keep them.
        if (isMarked && fd >= 0 && flock(fd, operation | LOCK_NB) == 0 && write(ready[1], "", 1) == 1) {
            pause();
        }
        _exit(1);
    }
    // The parent must close its own write end first: otherwise read would never reach the end of
    // the stream when the child exits without the lock, and the constructor would hang.
    close(ready[1]);
    char byte = 0;
    const bool isHeld = _holder > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!isHeld) {
        throw std::runtime_error("cannot take the lock " + name);
    }
}

HeldLock::~HeldLock() {
    // Death closes the holder's descriptors, which releases its locks; waiting for it ensures that
    // this has happened before the destructor returns.
    kill(_holder, SIGKILL);
    waitpid(_holder, nullptr, 0);
}

void Cloud::start() {
    stop();
    // The server lives as long as its command, which ends when its input is closed.
    const std::string ready = newFolder() + "/ready";
    // The shell command makes the ready file and then becomes cat, which waits on the pipe. The
    // "e" keeps that pipe out of programs executed later, which could otherwise hold the server's
    // input open.
    _server = popen(("exec qorv-cloud " + folder() + " sh -c ': >" + ready + "; exec cat'").c_str(), "we");
    if (!_server || !eventually([&] { return modeOf(ready) >= 0; })) {
        throw std::runtime_error("qorv-cloud did not start");
    }
}

void Cloud::stop() {
    if (_server) {
        // Clearing the pointer lets stop run again without harm, as it does from start and from
        // the destructor.
        pclose(std::exchange(_server, nullptr));
    }
}

ConfigCloudHelper::Headers Cloud::headers() {
    return {{"qorvuid", standin::kSampleAccountId}, {"qorv-token", standin::kSampleAccountToken}};
}

void Cloud::put(const std::string& name, const std::string& content) const {
    const std::string file = folder() + "/sent";
    writeFile(file, content);
    ConfigCloudHelperError error{};
    EXPECT_TRUE(ConfigCloudHelper().Upload(name, file, headers(), error)) << error << systemLog();
}

std::string Cloud::get(const std::string& name) const {
    const std::string file = folder() + "/received";
    ConfigCloudHelperError error{};
    EXPECT_TRUE(ConfigCloudHelper().Download(name, file, headers(), error)) << error;
    return contentOf(file);
}

Texts Cloud::names() const {
    std::vector<ConfigKfgMeta> objects;
    int count = 0;
    ConfigCloudHelperError error{};
    EXPECT_TRUE(ConfigCloudHelper().List(headers(), objects, count, error)) << error;
    Texts found;
    std::ranges::transform(objects, std::back_inserter(found), &ConfigKfgMeta::name);
    return found;
}

void WithCloud::SetUp() {
    OnSampleAppliance::SetUp();
    cloud.start();
}

std::string WithCloud::enableAndRun(const std::string& method) {
    std::string sessionId;
    // The run is awaited right after enabling, so a failure of either one throws with the log. The
    // key is read through the session that enable names; without a session the result is empty.
    if (!ConfigAutoBackup().enable(true, method, kPassword, sessionId) || awaitRun() != 0) {
        throw std::runtime_error("the first run failed:\n" + systemLog());
    }
    QORV::Backup::TimedSession session;
    return !sessionId.empty() && session.load(sessionId) ? contentOf(session.getPath() + "/privatekey") : "";
}

// The server is a child too, so a plain wait() would hang when no run was started.
int WithCloud::awaitRun() {
    // Takes whichever child ends first. A run killed by a signal, or none ending in time, gives
    // -1, which no exit status can equal.
    int status = 0;
    return eventually([&] { return waitpid(-1, &status, WNOHANG) > 0; }) && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                                              : -1;
}

int WithCloud::run(bool isImmediate) {
    return ConfigAutoBackup().autoBackup(isImmediate) ? awaitRun() : -1;
}

std::string WithCloud::uploadName() {
    std::string name;
    EXPECT_TRUE(ConfigAutoBackupCommon::getKfgName(name));
    return name;
}

void WithCloud::setSetting(const char* key, const std::string& value) {
    ASSERT_EQ(BRIKCFileSetSectionValue(kAutoBackupSettings, "autobackup", key, value.c_str()), 0);
}
