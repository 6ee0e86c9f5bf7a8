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

void collectServices(const Json::Value& nodes, std::vector<std::string>& services) {
    for (const Json::Value& node : nodes) {
        if (node["type"] == "category") {
            collectServices(node["children"], services);
        } else {
            services.push_back(node["id"].asString());
        }
    }
}

// The library passes over what it does not know, so a mistyped name would look like a success.
std::vector<std::string> chooseServices(const RestoreRequest& request, const Json::Value& tree) {
    std::vector<std::string> offered;
    collectServices(tree, offered);
    for (const std::string& name : request.services) {
        const bool goesWithAccounts = name == "volume_quota" || name == "app_privilege" || name == "app_bandwidth";
        if (!goesWithAccounts && name != "pure" && std::ranges::find(offered, name) == offered.end()) {
            throw Failure(request.file + " offers no service \"" + name + "\" here; see qorv-manage tree");
        }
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

// taskStart blocks for the whole restore, so it runs in a process of its own while this one polls.
bool startAndWatch(const Task& task, const RestoreRequest& request, const std::vector<std::string>& services) {
    std::signal(SIGCHLD, SIG_DFL);
    const pid_t restorer = fork();
    if (restorer == 0) {
        _exit(start(task, request, services));
    }
    int status = 0;
    pid_t ended = restorer < 0 ? -1 : 0;
    for (std::string shown; ended == 0; std::this_thread::sleep_for(kPollInterval)) {
        ended = waitpid(restorer, &status, WNOHANG);
        showProgress(task, shown);
    }
    if (ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kNoList) {
        throw Failure("out of memory for the list of services to restore");
    }
    return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == kRestored;
}

std::string explain(const Json::Value& properties) {
    std::string failed;
    for (const Json::Value& service : properties["failed_services"]) {
        failed += (failed.empty() ? "" : ", ") + service["id"].asString();
    }
    switch (properties["err_code"].asInt()) {
        case RestoreStatus::kUnusableBackup:
            return "the file is damaged, or is no backup that this system can use";
        case RestoreStatus::kPortConflict:
            return "port conflict: the backup would open a port that another service holds here, or the ports could "
                   "not be checked";
        case RestoreStatus::kServiceFailed:
            return "these services failed: " + failed;
        case RestoreStatus::kRestoreRunning:
            return "another restore or an export is running, so nothing was changed; try again when it is over";
        default:
            return "the restore failed";
    }
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "none" : text;
}

// What was restored, what failed, and what the backup offers that was left as it is here.
void printSummary(const std::vector<std::string>& chosen, const Json::Value& tree, const Json::Value& properties) {
    std::vector<std::string> failed;
    for (const Json::Value& service : properties["failed_services"]) {
        failed.push_back(service["id"].asString());
    }
    std::vector<std::string> offered;
    collectServices(tree, offered);
    const auto isIn = [](const std::vector<std::string>& names) {
        return [&names](const std::string& name) { return std::ranges::find(names, name) != names.end(); };
    };
    std::vector<std::string> restored;
    std::ranges::remove_copy_if(chosen, std::back_inserter(restored), isIn(failed));
    std::vector<std::string> kept;
    std::ranges::remove_copy_if(offered, std::back_inserter(kept), isIn(chosen));
    std::cout << "restored: " << joined(restored) << "\nfailed: " << joined(failed)
              << "\nkept as they were: " << joined(kept) << '\n';
}

}  // namespace

void printTree(const std::string& file) {
    std::cout << toJson(Task(file).tree(), "  ") << '\n';
}

void restoreBackup(const RestoreRequest& request) {
    const Task task(request.file);
    const Json::Value tree = task.tree();
    const std::vector<std::string> chosen = chooseServices(request, tree);
    const bool isRestored = startAndWatch(task, request, chosen);
    const Json::Value properties = task.properties();
    if (isRestored) {
        std::cerr << "100% restored\n";
    }
    if (request.asJson) {
        std::cout << toJson(properties, "") << '\n';
    } else {
        printSummary(chosen, tree, properties);
    }
    if (!isRestored) {
        throw Failure(explain(properties) + kSeeLog);
    }
}
