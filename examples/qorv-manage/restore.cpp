#include <json/writer.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <thread>

#include <qorvconf-backup/restore.h>
#include <qorvconf-backup/restore_status.h>

#include "commands.h"

using namespace QORV::Backup;

namespace {

constexpr std::chrono::milliseconds kPollInterval(20);

// The task's properties that are read here; restore_status.h says what they hold.
constexpr char kStatus[] = "status";
constexpr char kCurrentServiceCount[] = "current_service_count";
constexpr char kFailedServices[] = "failed_services";
constexpr char kRestoredServices[] = "restored_services";
constexpr char kErrorCode[] = "err_code";
constexpr char kStartingServices[] = "starting_system_service";
constexpr char kStopSignal[] = "stop_signal";
constexpr char kStoppedAfter[] = "stopped_after";
constexpr char kServicesLeftStopped[] = "services_stopped";
// A tree's service node whose list stopped part of the way: its lines are the ones that could be read.
constexpr char kIncompleteMark[] = "incomplete";

// Among the services asked of a restore, this one asks for exactly the others.
constexpr char kExactlyThese[] = "pure";

void check(ConfigRestore::ErrorCode result, const std::string& file) {
    switch (result) {
        case ConfigRestore::kOk:
            return;
        case ConfigRestore::kUnknownFormat:
            throw Refusal(file + " is not a configuration backup of a known format");
        case ConfigRestore::kNewerFormat:
            throw Refusal(file + " has a newer format than this system can restore");
        case ConfigRestore::kOtherSystem:
            throw Refusal(file + " was made by another system, which is not compatible with this one");
        case ConfigRestore::kNoSpace:
            throw Failure("there is no space to unpack " + file);
        default:
            throw Failure("this system could not prepare the restore of " + file + kSeeLog);
    }
}

std::string toJson(const Json::Value& value, const char* indentation) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = indentation;
    writer["enableYAMLCompatibility"] = *indentation != '\0';
    return Json::writeString(writer, value);
}

// A restore task that is removed again, however the command ends.
class Task {
public:
    explicit Task(std::string file) : _file(std::move(file)), _creation(ConfigRestore::taskCreate(_file, _id)) {}
    ~Task() { ConfigRestore::taskRemove(_id); }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    const std::string& id() const { return _id; }

    Json::Value tree() const {
        if (access(_file.c_str(), R_OK) != 0) {
            throw Failure(_file + ": " + std::strerror(errno));
        }
        check(_creation, _file);
        Json::Value nodes;
        check(ConfigRestore::taskTreeGet(_id, true, nodes), _file);
        return nodes;
    }

    Json::Value properties() const {
        const std::unique_ptr<HVN::Task> task(ConfigRestore::taskGet(_id.c_str()));
        return task ? task->getProperties() : Json::objectValue;
    }

private:
    std::string _file;
    std::string _id;
    ConfigRestore::ErrorCode _creation;
};

std::vector<std::string> idsOf(const Json::Value& services) {
    std::vector<std::string> ids;
    for (const Json::Value& service : services) {
        ids.push_back(service["id"].asString());
    }
    return ids;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "none" : text;
}

auto isIn(const std::vector<std::string>& names) {
    return [&names](const std::string& name) { return std::ranges::find(names, name) != names.end(); };
}

std::vector<std::string> without(const std::vector<std::string>& names, const std::vector<std::string>& left) {
    std::vector<std::string> kept;
    std::ranges::remove_copy_if(names, std::back_inserter(kept), isIn(left));
    return kept;
}

// The services of a tree, in its order; with a mark, only those that bear it.
void collectServices(const Json::Value& nodes, std::vector<std::string>& services, const char* mark = nullptr) {
    for (const Json::Value& node : nodes) {
        if (node["type"] == "category") {
            collectServices(node["children"], services, mark);
        } else if (!mark || node[mark].asBool()) {
            services.push_back(node["id"].asString());
        }
    }
}

// A name that the backup does not offer is a mistake of the caller: restoring nothing for it would look like a
// success. The marker asks for exactly the services named beside it, without those that accounts bring along.
std::vector<std::string> chooseServices(const RestoreRequest& request, const Json::Value& tree) {
    std::vector<std::string> offered;
    collectServices(tree, offered);
    for (const std::string& name : request.services) {
        const bool goesWithAccounts = name == "volume_quota" || name == "app_privilege" || name == "app_bandwidth";
        if (!goesWithAccounts && name != kExactlyThese && std::ranges::find(offered, name) == offered.end()) {
            throw WrongUse(request.file + " offers no service \"" + name + "\" here; see qorv-manage tree");
        }
    }
    if (!request.services.empty() && std::ranges::all_of(request.services, isIn({kExactlyThese}))) {
        throw WrongUse(std::string("\"") + kExactlyThese +
                       "\" names no service; name the services to restore beside it");
    }
    return request.services.empty() ? offered : request.services;
}

// How the process that runs the restore ends.
enum RestorerEnd { kRestored = 0, kNotRestored = 1, kNoList = 3 };

RestorerEnd start(const Task& task, const RestoreRequest& request, const std::vector<std::string>& names) {
    BRIKSZLIST* services = BRIKCSzListAlloc(1024);
    const auto isAdded = [&](const std::string& name) { return BRIKCSzListPush(&services, name.c_str()) >= 0; };
    if (!services || !std::ranges::all_of(names, isAdded)) {
        BRIKCSzListFree(services);
        return kNoList;
    }
    const bool isRestored = ConfigRestore::taskStart(task.id().c_str(), "admin", services, nullptr, false,
                                                     request.overwrite, request.fast) == ConfigRestore::kOk;
    BRIKCSzListFree(services);
    return isRestored ? kRestored : kNotRestored;
}

void showProgress(const Task& task, std::string& shown) {
    Json::Value status;
    if (ConfigRestore::taskStatusGet(task.id(), status) < 0) {
        return;
    }
    std::string step = status["status"].asString();
    if (step == "restoring_service") {
        step += ' ' + status["current_service"]["id"].asString();
    }
    if (step != shown) {
        std::cerr << std::setw(3) << status["percentage"].asInt() << "% " << step << '\n';
        shown = step;
    }
}

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t stopping = 0;

void noteStop(int signal) {
    stopping = signal;
}

// While the restore runs, a stop is noted here and passed on to it, for it to end at a step's boundary; a signal that
// this process ignores stays ignored, in the restore too.
class StopWatch {
public:
    StopWatch() {
        struct sigaction action {};
        action.sa_handler = noteStop;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kStopSignals); ++i) {
            sigaction(kStopSignals[i], nullptr, &_before[i]);
            if (_before[i].sa_handler != SIG_IGN) {
                sigaction(kStopSignals[i], &action, nullptr);
            }
        }
    }

    /// For the restore's own process, which reacts to a stop as a caller of the library does.
    void giveBack() const {
        for (size_t i = 0; i < std::size(kStopSignals); ++i) {
            sigaction(kStopSignals[i], &_before[i], nullptr);
        }
    }

    /// Passes a stop that came on, once.
    void passOn(pid_t restorer) {
        if (const int signal = stopping; signal != 0 && signal != _passed) {
            _passed = signal;
            kill(restorer, signal);
        }
    }

private:
    struct sigaction _before[std::size(kStopSignals)] = {};
    int _passed = 0;
};

// taskStart blocks for the whole restore, so it runs in a process of its own while this one polls.
bool startAndWatch(const Task& task, const RestoreRequest& request, const std::vector<std::string>& services) {
    std::signal(SIGCHLD, SIG_DFL);
    StopWatch stops;
    const pid_t restorer = fork();
    if (restorer == 0) {
        stops.giveBack();
        _exit(start(task, request, services));
    }
    int status = 0;
    pid_t ended = restorer < 0 ? -1 : 0;
    for (std::string shown; ended == 0; std::this_thread::sleep_for(kPollInterval)) {
        stops.passOn(restorer);
        ended = waitpid(restorer, &status, WNOHANG);
        showProgress(task, shown);
    }
    if (ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kNoList) {
        throw Failure("out of memory for the list of services to restore");
    }
    return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kRestored;
}

// What the task's record vouches for. It is kept in a store that can lose a write (a full disk), so a service counts as
// restored or failed only where the record names it so; what it cannot vouch for is told as unconfirmed.
struct Verdict {
    static Verdict of(bool isRestored, const std::vector<std::string>& chosen, const Json::Value& properties) {
        Verdict verdict{.failed = idsOf(properties[kFailedServices])};
        if (isRestored) {
            verdict.restored = chosen;
            return verdict;
        }
        const Json::Value& error = properties[kErrorCode];
        const bool hasBegun = properties[kCurrentServiceCount].asInt() > 0;
        // Refused as a whole, or failed before the first service began.
        verdict.changedNothing = !hasBegun && !error.isNull() && verdict.failed.empty();
        if (verdict.changedNothing) {
            return verdict;
        }
        if (properties.isMember(kRestoredServices)) {
            verdict.restored = idsOf(properties[kRestoredServices]);
            verdict.unconfirmed = without(without(chosen, verdict.restored), verdict.failed);
            return verdict;
        }
        // A record that names only failures vouches for the rest only where the walk was recorded to its end.
        const bool hasRunThrough = error == RestoreStatus::kServiceFailed || properties[kStatus] == kStartingServices;
        if (error.isNull() || !hasRunThrough) {
            verdict.unconfirmed = without(chosen, verdict.failed);
        }
        verdict.restored = without(without(chosen, verdict.failed), verdict.unconfirmed);
        return verdict;
    }

    std::vector<std::string> restored;
    std::vector<std::string> failed;
    std::vector<std::string> unconfirmed;
    bool changedNothing = false;
};

std::string nameOf(int signal) {
    const char* name = sigabbrev_np(signal);
    return name ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

// A restore that a stop ended, or whose services could not be started again, says so: the services stopped until the
// next run is what matters most.
std::string howItEnded(const Json::Value& properties) {
    std::string text;
    if (const int signal = properties[kStopSignal].asInt(); signal != 0) {
        const Json::Value& after = properties[kStoppedAfter];
        text = "the restore was stopped by " + nameOf(signal) +
               (after.isObject() ? " after " + after["id"].asString() : " before its first service");
    }
    if (properties[kServicesLeftStopped].asBool()) {
        return text + (text.empty() ? "the" : ", and the") +
               " services of this system could not be started again: every service stays stopped until the next "
               "run of the library";
    }
    return text.empty() ? text : text + "; the services run";
}

constexpr char kPortConflictText[] =
    "port conflict: the backup would open a port that another service holds here, or the ports could not be checked";

// The one line that says why the restore failed. A backup that the restore refused as unusable is the file's fault.
void fail(const Json::Value& properties, const Verdict& verdict) {
    const std::string end = (verdict.changedNothing ? "; nothing was changed" : "") + std::string(kSeeLog);
    switch (properties[kErrorCode].asInt()) {
        case RestoreStatus::kUnusableBackup:
            throw Refusal("the file is damaged, or is no backup that this system can use" + end);
        case RestoreStatus::kPortConflict:
            throw Failure(kPortConflictText + end);
        case RestoreStatus::kRestoreRunning:
            throw Failure("another restore or an export is running, so nothing was changed; try again when it is over" +
                          std::string(kSeeLog));
        default:
            break;
    }
    if (const std::string ended = howItEnded(properties); !ended.empty()) {
        throw Failure(ended + end);
    }
    if (!verdict.unconfirmed.empty()) {
        throw Failure("the restore failed, and its record was not kept to the end" + end);
    }
    if (!verdict.failed.empty()) {
        throw Failure("these services failed: " + joined(verdict.failed) + end);
    }
    throw Failure("the restore failed" + end);
}

// What was restored, what failed, what cannot be told, and what the backup offers that was left as it is here.
void printSummary(const std::vector<std::string>& chosen, const Json::Value& tree, const Verdict& verdict) {
    std::vector<std::string> offered;
    collectServices(tree, offered);
    std::cout << "restored: " << joined(verdict.restored) << "\nfailed: " << joined(verdict.failed) << '\n';
    if (!verdict.unconfirmed.empty()) {
        std::cout << "unconfirmed: " << joined(verdict.unconfirmed) << '\n';
    }
    std::cout << "kept as they were: " << joined(without(offered, chosen)) << '\n';
}

}  // namespace

void printTree(const std::string& file) {
    const Json::Value tree = Task(file).tree();
    std::cout << toJson(tree, "  ") << '\n';
    std::vector<std::string> incomplete;
    collectServices(tree, incomplete, kIncompleteMark);
    if (!incomplete.empty()) {
        throw Failure("the backup's lines of these services could not all be read: " + joined(incomplete) + kSeeLog);
    }
}

void restoreBackup(const RestoreRequest& request) {
    const Task task(request.file);
    const Json::Value tree = task.tree();
    const std::vector<std::string> asked = chooseServices(request, tree);
    const bool isRestored = startAndWatch(task, request, asked);
    const Json::Value properties = task.properties();
    const std::vector<std::string> chosen = without(asked, {kExactlyThese});
    const Verdict verdict = Verdict::of(isRestored, chosen, properties);
    if (isRestored) {
        std::cerr << "100% restored\n";
    }
    if (request.asJson) {
        std::cout << toJson(properties, "") << '\n';
    } else if (!verdict.changedNothing) {
        printSummary(chosen, tree, verdict);
    }
    if (!isRestored) {
        fail(properties, verdict);
    }
}

int stoppingSignal() {
    return stopping;
}
