// The first program of an appliance: runs one command, is the syslog daemon meanwhile, and ends with its status.

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include <standin/control.h>
#include <standin/files.h>

namespace {

constexpr int kCannotStart = 125;
constexpr int kCommandNotFound = 127;
constexpr int kEndedBySignal = 128;

int bindLogSocket() {
    const sockaddr_un address{AF_UNIX, "/dev/log"};
    const int log = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return bind(log, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? log : -1;
}

// An empty message is answered instead of logged: its sender then knows that all earlier ones are in the file.
void drain(int log) {
    static std::array<char, 1 << 16> message;
    for (;;) {
        sockaddr_un sender{};
        socklen_t senderSize = sizeof sender;
        auto* from = reinterpret_cast<sockaddr*>(&sender);
        const ssize_t size = recvfrom(log, message.data(), message.size(), 0, from, &senderSize);
        if (size < 0) {
            return;
        }
        if (size == 0) {
            sendto(log, "", 0, 0, from, senderSize);
        } else {
            const std::string line(message.data(), size);
            standin::appendToFile(standin::kSystemLog, line.ends_with('\n') ? line : line + '\n');
        }
    }
}

void serveUntilExit(int log, pid_t command) {
    std::array<pollfd, 2> watched{{{log, POLLIN}, {static_cast<int>(syscall(SYS_pidfd_open, command, 0)), POLLIN}}};
    while (watched[1].fd >= 0 && watched[1].revents == 0) {
        poll(watched.data(), watched.size(), -1);
        drain(log);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !standin::isInAppliance()) {
        std::fputs("qorv-init: start me through scripts/appliance\n", stderr);
        return kCannotStart;
    }
    signal(SIGCHLD, SIG_DFL);
    const int log = bindLogSocket();
    const pid_t command = log < 0 ? -1 : fork();
    if (command < 0) {
        std::perror("qorv-init");
        return kCannotStart;
    }
    if (command == 0) {
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(kCommandNotFound);
    }

    serveUntilExit(log, command);
    int status = 0;
    waitpid(command, &status, 0);
    drain(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : kEndedBySignal + WTERMSIG(status);
}
