#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include <qorv/scheduler.h>
#include <qorv/sub_process.h>
#include <standin/call.h>
#include <standin/changes.h>
#include <standin/files.h>
#include <standin/scheduler.h>
#include <standin/store.h>

using namespace standin;

struct QORV_SCHED_TASK {
    Json::Value record;
    QORV_SCHED_TASK* next;
};

namespace {

constexpr Table kTasks{"scheduled_tasks"};
// The built-in applications installed here, each with the program that its tasks run.
constexpr Table kApplications{"scheduler/applications"};
// Each change of the task store gives it a new generation, so that what a process read of it stays good until then,
// whatever else changes on the appliance.
constexpr char kGeneration[] = "/var/lib/standin/scheduler/generation";

using Tasks = std::map<long, Json::Value>;

// A task is the same as another of the same application and name.
std::string identityOf(const Json::Value& task) {
    return toText(task["app"]) + '\n' + toText(task["name"]);
}

// What this thread has read of the task store since it last changed, by any process. A restore saves thousands of
// tasks, and each save must know them all: reading them again each time cost the square of their number.
class TaskCache {
public:
    /// For a change, to be asked while a Batch lives, so that no other process changes the store until it ends. A
    /// change that commits while this reads gives a new generation, so the next ask reads again.
    static TaskCache& current() {
        thread_local TaskCache cache;
        if (isUnchangedSince(cache._mark)) {
            return cache;
        }
        // Without a generation, as in a store that no change has touched yet, nothing read counts.
        const std::string generation = readFile(kGeneration).value_or("");
        if (generation.empty() || generation != cache._generation) {
            cache._load();
            cache._generation = generation;
        }
        return cache;
    }

    const Tasks& tasks() const { return _tasks; }

    /// The lowest id of a task that is the same as this one.
    std::optional<long> sameAs(const Json::Value& task) const {
        const auto found = _ids.find(identityOf(task));
        return found != _ids.end() ? std::optional(*found->second.begin()) : std::nullopt;
    }

    /// Stores the task under its id, or removes the id's task when it is null, together with a new generation: the
    /// batch then commits all of it, or nothing.
    bool change(Batch& batch, long id, const Json::Value& task) {
        const std::string key = std::to_string(id);
        const std::string generation = randomId();
        const bool isChanged = (task.isNull() ? kTasks.erase(key) : kTasks.put(key, task)) &&
                               writeFile(kGeneration, generation, 0600) && batch.commit();
        noteChange();
        if (!isChanged) {
            _generation.clear();
            return false;
        }
        _forget(id);
        if (!task.isNull()) {
            _remember(id, task);
        }
        _generation = generation;
        return true;
    }

private:
    void _load() {
        _tasks.clear();
        _ids.clear();
        for (const std::string& id : kTasks.keys()) {
            _remember(std::stol(id), kTasks.get(id));
        }
    }

    void _remember(long id, const Json::Value& task) {
        _tasks[id] = task;
        _ids[identityOf(task)].insert(id);
    }

    void _forget(long id) {
        const auto held = _tasks.find(id);
        if (held == _tasks.end()) {
            return;
        }
        const auto same = _ids.find(identityOf(held->second));
        same->second.erase(id);
        if (same->second.empty()) {
            _ids.erase(same);
        }
        _tasks.erase(held);
    }

    uint64_t _mark = 0;
    std::string _generation;
    Tasks _tasks;
    std::unordered_map<std::string, std::set<long>> _ids;  ///< By identity.
};

bool isTask(const Json::Value& task) {
    return task.isObject() && task["name"].isString() && task["command"].isString() &&
           (task["app"].isNull() || task["app"].isString()) &&
           (task["id"].isNull() || (task["id"].isInt() && task["id"].asInt() >= 0));
}

long chooseId(const TaskCache& cache, const Json::Value& task, int placement) {
    const Tasks& tasks = cache.tasks();
    if (placement == kSchedKeepId) {
        const long wanted = task.get("id", -1).asInt();
        if (tasks.contains(wanted) && identityOf(tasks.at(wanted)) == identityOf(task)) {
            return wanted;
        }
        if (const auto same = cache.sameAs(task)) {
            return *same;
        }
        if (wanted >= 0 && !tasks.contains(wanted)) {
            return wanted;
        }
    }
    long id = 1;
    while (tasks.contains(id)) {
        ++id;
    }
    return id;
}

int copyText(const std::string& text, char* buffer, size_t size) {
    return buffer && copyOut(text, buffer, size) ? 0 : fail(kErrBadArgument);
}

}  // namespace

int QORVSchedTaskListGet(QORV_SCHED_TASK** head, QORVSchedTaskFilter filter) {
    PLATFORM_CALL(-1);
    if (!head) {
        return fail(kErrBadArgument);
    }
    int count = 0;
    *head = nullptr;
    QORV_SCHED_TASK** end = head;
    for (const auto& [id, record] : TaskCache::current().tasks()) {
        const QORV_SCHED_TASK task{record, nullptr};
        if (!filter || filter(&task)) {
            *end = new QORV_SCHED_TASK(task);
            end = &(*end)->next;
            ++count;
        }
    }
    return count;
}

QORV_SCHED_TASK* QORVSchedTaskNext(const QORV_SCHED_TASK* task) {
    return task ? task->next : nullptr;
}

void QORVSchedTaskListFree(QORV_SCHED_TASK** head) {
    while (head && *head) {
        delete std::exchange(*head, (*head)->next);
    }
}

int QORVSchedCTaskGetID(long* id, const QORV_SCHED_TASK* task) {
    PLATFORM_CALL(-1);
    if (!id || !task) {
        return fail(kErrBadArgument);
    }
    *id = task->record["id"].asInt();
    return 0;
}

int QORVSchedCTaskGetCommand(char* command, size_t size, const QORV_SCHED_TASK* task) {
    PLATFORM_CALL(-1);
    return task ? copyText(task->record["command"].asString(), command, size) : fail(kErrBadArgument);
}

// What a task says of itself decides nothing: its application must be installed here, and its command must run that
// application's program.
int QORVSchedTaskIsBuildInApp(const QORV_SCHED_TASK* task) {
    if (!task || !task->record["app"].isString() || task->record["app"].asString().empty()) {
        return 0;
    }
    const Json::Value program = kApplications.get(task->record["app"].asString())["program"];
    const auto words = commandWords(task->record["command"].asString());
    return program.isString() && words && !words->empty() && words->front() == program.asString();
}

int QORVSchedTaskFromJson(const char* json, QORV_SCHED_TASK** task) {
    PLATFORM_CALL(-1);
    if (!task) {
        return fail(kErrBadArgument);
    }
    *task = nullptr;
    const Json::Value record = parseJson(json ? json : "");
    if (!isTask(record)) {
        return fail(kErrBadArgument);
    }
    *task = new QORV_SCHED_TASK{record, nullptr};
    return 0;
}

int QORVSchedTaskConvertToJson(const QORV_SCHED_TASK* task, char* json, size_t size) {
    PLATFORM_CALL(-1);
    return task ? copyText(toText(task->record), json, size) : fail(kErrBadArgument);
}

int QORVSchedTaskConvertToJsonById(long id, char* json, size_t size) {
    PLATFORM_CALL(-1, id);
    const Json::Value task = kTasks.get(std::to_string(id));
    return task.isNull() ? fail(kErrNotFound) : copyText(toText(task), json, size);
}

int QORVSchedTaskSaveFromJson(const char* json, int placement) {
    PLATFORM_CALL(-1, placement);
    Json::Value task = parseJson(json ? json : "");
    if (!isTask(task)) {
        return fail(kErrBadArgument);
    }
    Batch batch;
    TaskCache& cache = TaskCache::current();
    const long id = chooseId(cache, task, placement);
    if (!cache.tasks().contains(id) && cache.tasks().size() >= kMostSchedTasks) {
        return fail(kErrNotPermitted);
    }
    task["id"] = Json::Int64{id};
    return cache.change(batch, id, task) ? 0 : -1;
}

int QORVSchedTaskRemove(long id) {
    PLATFORM_CALL(-1, id);
    Batch batch;
    TaskCache& cache = TaskCache::current();
    if (!cache.tasks().contains(id)) {
        return fail(kErrNotFound);
    }
    return cache.change(batch, id, Json::Value()) ? 0 : -1;
}

namespace standin {

bool installApplication(const std::string& id, const std::string& program) {
    Json::Value application;
    application["program"] = program;
    return kApplications.put(id, application);
}

std::optional<std::vector<std::string>> commandWords(const std::string& command) {
    std::vector<std::string> words;
    std::optional<std::string> word;
    const auto inWord = [&word]() -> std::string& { return word ? *word : word.emplace(); };
    char quote = 0;
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        const bool isEscaped =
            i + 1 < command.size() &&
            (quote == 0 || std::string_view("\"\\$`").find(command[i + 1]) != std::string_view::npos);
        if (c == '\\' && quote == 0 && !isEscaped) {
            return std::nullopt;
        }
        if (c == '\\' && quote != '\'' && isEscaped) {
            inWord().push_back(command[++i]);
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (quote != 0) {
            inWord().push_back(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord();
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (word) {
                words.push_back(std::move(*std::exchange(word, std::nullopt)));
            }
        } else {
            inWord().push_back(c);
        }
    }
    if (quote != 0) {
        return std::nullopt;
    }
    if (word) {
        words.push_back(std::move(*word));
    }
    return words;
}

int runScheduledTask(long id) {
    const Json::Value task = kTasks.get(std::to_string(id));
    const auto words = commandWords(task["command"].asString());
    if (!words || words->empty()) {
        return fail(kErrNotFound);
    }
    QORV::Backup::SubProcess program(words->front());
    program.addArgList({words->begin() + 1, words->end()});
    return program.call();
}

}  // namespace standin
