#include "run/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "run/common.h"
#include "run/locks.h"
#include "util/file.h"

namespace confbkp {

using run::isPresent;
using run::kStopRequest;
using run::removeFile;

namespace {

constexpr std::array kStopSignals = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t askedToStop = 0;
volatile sig_atomic_t signalToPassOn = 0;

void noteStop(int) {
    askedToStop = 1;
}

// Only what a signal handler may call.
void passOn(int signal) {
    signalToPassOn = signal;
    const int fd = open(kStopRequest, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kSecretFile);
    if (fd >= 0) {
        close(fd);
    }
}

// With SA_RESTART, so that what the signal comes into carries on as it would have.
void handle(void (*handler)(int), struct sigaction (&before)[3], const bool* only = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        if (!only || only[i]) {
            sigaction(kStopSignals[i], &action, &before[i]);
        }
    }
}

}  // namespace

StopOnSignals::StopOnSignals() {
    askedToStop = 0;
    handle(noteStop, _before);
}

StopOnSignals::~StopOnSignals() {
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        sigaction(kStopSignals[i], &_before[i], nullptr);
    }
}

bool isStopAsked() {
    return askedToStop != 0 || isPresent(kStopRequest);
}

PassSignalsOn::PassSignalsOn() {
    signalToPassOn = 0;
    static_cast<void>(makePrivateFolder(kRestoreRecordFolder) && removeFile(kStopRequest));
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        struct sigaction current {};
        _isHandled[i] = sigaction(kStopSignals[i], nullptr, &current) == 0 && current.sa_handler != SIG_IGN;
    }
    handle(passOn, _before, _isHandled);
}

PassSignalsOn::~PassSignalsOn() {
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        if (_isHandled[i]) {
            sigaction(kStopSignals[i], &_before[i], nullptr);
        }
    }
    if (const int signal = signalToPassOn; signal != 0) {
        signalToPassOn = 0;
        raise(signal);
    }
}

}  // namespace confbkp
