#include "run/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "run/common.h"
#include "run/locks.h"
#include "util/file.h"
#include "util/strings.h"

namespace confbkp {

using run::isPresent;
using run::kStopRequest;
using run::removeFile;

namespace {

constexpr std::array kStopSignals = {SIGTERM, SIGINT, SIGHUP};

// The signal that came, or 0.
volatile sig_atomic_t askedToStop = 0;
volatile sig_atomic_t signalToPassOn = 0;

void noteStop(int signal) {
    askedToStop = signal;
}

// Only what a signal handler may call. The note names the signal, so that the step can say what stopped it.
void passOn(int signal) {
    signalToPassOn = signal;
    const int fd = open(kStopRequest, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kSecretFile);
    if (fd < 0) {
        return;
    }
    constexpr int kDecimal = 10;
    char digits[8];
    size_t start = sizeof digits;
    for (int rest = signal; rest > 0 && start > 0; rest /= kDecimal) {
        digits[--start] = static_cast<char>('0' + rest % kDecimal);
    }
    // A note left empty still asks the stop; only its signal is then not known.
    [[maybe_unused]] const ssize_t written = write(fd, digits + start, sizeof digits - start);
    close(fd);
}

// Those of the stop signals that the process does not ignore.
void findHandled(bool (&isHandled)[3]) {
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        struct sigaction current {};
        isHandled[i] = sigaction(kStopSignals[i], nullptr, &current) == 0 && current.sa_handler != SIG_IGN;
    }
}

// With SA_RESTART, so that what the signal comes into carries on as it would have.
void handle(void (*handler)(int), struct sigaction (&before)[3], const bool (&only)[3]) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        if (only[i]) {
            sigaction(kStopSignals[i], &action, &before[i]);
        }
    }
}

void restore(const struct sigaction (&before)[3], const bool (&only)[3]) {
    for (size_t i = 0; i < kStopSignals.size(); ++i) {
        if (only[i]) {
            sigaction(kStopSignals[i], &before[i], nullptr);
        }
    }
}

}  // namespace

StopOnSignals::StopOnSignals() {
    askedToStop = 0;
    findHandled(_isHandled);
    handle(noteStop, _before, _isHandled);
}

StopOnSignals::~StopOnSignals() {
    restore(_before, _isHandled);
}

bool isStopAsked() {
    return askedToStop != 0 || isPresent(kStopRequest);
}

int stopSignal() {
    if (askedToStop != 0) {
        return askedToStop;
    }
    const auto note = isPresent(kStopRequest) ? readFile(kStopRequest) : std::nullopt;
    return note ? leadingInt(note->c_str()) : 0;
}

PassSignalsOn::PassSignalsOn() {
    signalToPassOn = 0;
    static_cast<void>(makePrivateFolder(kRestoreRecordFolder) && removeFile(kStopRequest));
    findHandled(_isHandled);
    handle(passOn, _before, _isHandled);
}

PassSignalsOn::~PassSignalsOn() {
    restore(_before, _isHandled);
    if (const int signal = signalToPassOn; signal != 0) {
        signalToPassOn = 0;
        raise(signal);
    }
}

}  // namespace confbkp
