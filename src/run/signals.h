// A stop asked by a signal: the import step stops at a step's boundary, and its caller passes the signal on.
#pragma once

#include <csignal>

namespace confbkp {

/// While one lives, SIGTERM, SIGINT and SIGHUP ask the import step to stop at the next step's boundary in place of
/// ending it; whatever the process did on them before comes back after. A signal that the process ignores stays
/// ignored, so that a restore started under nohup outlives its terminal.
class StopOnSignals {
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    struct sigaction _before[3] = {};
    bool _isHandled[3] = {};
};

/// Whether the import step has been asked to stop: by a signal of its own, or by its caller passing one on.
bool isStopAsked();

/// The signal that asked the import step to stop; 0 while none has, or where its caller's note cannot be read.
int stopSignal();

/// For the caller of an import step, while one lives: SIGTERM, SIGINT and SIGHUP, unless ignored, are passed on to the
/// step, which stops at its next boundary, and this process goes on until the restore has ended. The last signal
/// that came is raised again at the end, where what the process did on it before applies.
class PassSignalsOn {
public:
    PassSignalsOn();
    ~PassSignalsOn();
    PassSignalsOn(const PassSignalsOn&) = delete;
    PassSignalsOn& operator=(const PassSignalsOn&) = delete;

private:
    struct sigaction _before[3] = {};
    bool _isHandled[3] = {};
};

}  // namespace confbkp
