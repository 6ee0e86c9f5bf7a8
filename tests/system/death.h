// What the tests of runs that die share: a run in a process of its own, and what clean restores of the sample give.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "system/whole.h"

/// A run of the library in a process of its own, which a test kills as a power cut would: with all its children.
class OwnProcess {
public:
    explicit OwnProcess(const std::function<bool()>& body);
    OwnProcess(const OwnProcess&) = delete;
    OwnProcess& operator=(const OwnProcess&) = delete;
    ~OwnProcess() { kill(); }

    pid_t pid() const { return _pid; }
    /// How the run ended, once it has.
    int wait();
    /// Only the run's own process, as when the caller's session is killed.
    void killCaller();
    void kill();

private:
    pid_t _pid;
};

/// The kernel lets go of a dead run's lock once all of its processes are gone.
bool isLockFree(const std::string& name = "qorvconf-backup.lock");
/// The import step's process, found by its command line; -1 when none runs.
pid_t importStep();

Texts activeUnits();
bool isTask(const std::string& taskId);
/// A whole export of the appliance as it is now.
Texts configuration();

/// What the sample's backup brings to a factory appliance, restored once and twice, what it then runs, and the
/// platform functions that the first restore called, in order.
struct Restored {
    std::string archive;
    Texts once;
    Texts twice;
    Texts units;
    std::vector<standin::JournalEntry> journal;
};

/// Made once for the test program.
const Restored& restored();
