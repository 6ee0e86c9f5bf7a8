#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <standin/call.h>
#include <standin/changes.h>
#include <standin/control.h>
#include <standin/files.h>
#include <standin/store.h>

namespace standin {
namespace {

constexpr Table kFaults{"watch/faults"};
constexpr char kWatchFolder[] = "/var/lib/standin/watch";
constexpr char kJournal[] = "/var/lib/standin/watch/journal";

// No platform function has this name.
constexpr char kRealSleep[] = "sleep for real";

thread_local int callDepth = 0;

void record(const char* name, const std::vector<std::string>& arguments) {
    if (access(kJournal, F_OK) != 0) {
        return;
    }
    std::string line = name;
    for (const std::string& argument : arguments) {
        line += '\t' + toText(argument);
    }
    appendToFile(kJournal, line + '\n');
}

// Counts this call against the fault, and tells whether it is one of those that fail.
bool strikes(const char* name) {
    const Lock lock("faults");
    Json::Value fault = kFaults.get(name);
    const char* counter = fault["after"].asInt() > 0 ? "after" : "times";
    if (fault[counter].asInt() == 0) {
        return false;
    }
    const bool isDue = fault["after"].asInt() == 0;
    fault[counter] = fault[counter].asInt() - 1;
    kFaults.put(name, fault);
    return isDue && fail(fault["error"].asInt(), true);
}

}  // namespace

Call::~Call() {
    --callDepth;
}

bool Call::_enter() {
    thread_local bool isWatched = false;
    thread_local uint64_t mark = 0;
    if (callDepth++ > 0) {
        return false;
    }
    if (!isUnchangedSince(mark)) {
        const int savedErrno = errno;
        isWatched = access(kWatchFolder, F_OK) == 0;
        errno = savedErrno;
    }
    return isWatched;
}

bool Call::_observe(const char* name, const std::vector<std::string>& arguments) {
    record(name, arguments);
    const Json::Value fault = kFaults.get(name);
    const std::string wanted = fault["argument"].asString();
    if (fault.isNull() || (!wanted.empty() && std::ranges::find(arguments, wanted) == arguments.end())) {
        return false;
    }
    while (kFaults.get(name)["hold"].asBool()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return strikes(name);
}

void pauseIfHeld(const char* step) {
    if (access(kWatchFolder, F_OK) != 0 || !kFaults.get(step)["hold"].asBool()) {
        return;
    }
    record(step, {});
    while (kFaults.get(step)["hold"].asBool()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool isInAppliance() {
    return access("/dev/appliance", F_OK) == 0;
}

void failCall(const std::string& name, const Fault& fault) {
    Json::Value stored;
    stored["error"] = fault.error;
    stored["after"] = fault.after;
    stored["times"] = fault.times;
    stored["argument"] = fault.argument;
    kFaults.put(name, stored);
}

void holdCall(const std::string& name, const std::string& argument) {
    Json::Value stored;
    stored["hold"] = true;
    stored["argument"] = argument;
    kFaults.put(name, stored);
}

void sleepForReal(bool on) {
    if (on) {
        kFaults.put(kRealSleep, true);
    } else {
        kFaults.erase(kRealSleep);
    }
}

bool isSleepForReal() {
    return kFaults.get(kRealSleep).asBool();
}

void releaseCall(const std::string& name) {
    const Lock lock("faults");
    kFaults.erase(name);
}

OwnCalls::OwnCalls() {
    ++callDepth;
}

OwnCalls::~OwnCalls() {
    --callDepth;
}

void startJournal() {
    writeFile(kJournal, "");
    noteChange();
}

std::vector<JournalEntry> journal() {
    std::vector<JournalEntry> entries;
    for (const std::string& line : split(readFile(kJournal).value_or(""), "\n")) {
        const std::vector<std::string> fields = split(line, "\t");
        JournalEntry& entry = entries.emplace_back(JournalEntry{fields.front()});
        for (size_t i = 1; i < fields.size(); ++i) {
            entry.arguments.push_back(parseJson(fields[i]).asString());
        }
    }
    return entries;
}

std::string systemLog() {
    // The daemon answers an empty message once it has written all that came before.
    const sockaddr_un self{AF_UNIX};
    const sockaddr_un daemon{AF_UNIX, "/dev/log"};
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    char answer = 0;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self.sun_family) == 0 &&
        sendto(fd, "", 0, 0, reinterpret_cast<const sockaddr*>(&daemon), sizeof daemon) == 0) {
        recv(fd, &answer, 1, 0);
    }
    close(fd);
    return readFile(kSystemLog).value_or("");
}

}  // namespace standin
