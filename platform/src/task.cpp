#include <climits>

#include <qorv/task.h>
#include <standin/call.h>
#include <standin/files.h>
#include <standin/store.h>

using namespace standin;

namespace HVN {
namespace {

// A record is {"properties": {...}, "state": {...}}.
constexpr Table kTasks{"tasks"};

std::string keyOf(const std::string& owner, const std::string& id) {
    return owner + ':' + id;
}

void overlay(Json::Value& record, const Json::Value& changes) {
    for (const std::string& group : changes.getMemberNames()) {
        for (const std::string& name : changes[group].getMemberNames()) {
            record[group][name] = changes[group][name];
        }
    }
}

}  // namespace

std::string TaskUtil::getUniqueID(const std::string& /*owner*/, const std::string& prefix) {
    return prefix + randomId();
}

bool TaskUtil::checkTaskExists(const std::string& owner, const std::string& id) {
    PLATFORM_CALL_NAMED("TaskUtil::checkTaskExists", false, id);
    return kTasks.has(keyOf(owner, id));
}

Task::Task(const std::string& owner, const std::string& id) : _key(keyOf(owner, id)) {
    reload();
    if (_record.isNull()) {
        _changes["state"]["finished"] = false;
        _store();
    }
}

bool Task::hasProperty(const std::string& name) const {
    return _record["properties"].isMember(name);
}

Json::Value Task::getProperty(const std::string& name) const {
    return _record["properties"][name];
}

std::string Task::getStringProperty(const std::string& name, const std::string& fallback) const {
    const Json::Value value = getProperty(name);
    return value.isString() ? value.asString() : fallback;
}

int Task::getIntProperty(const std::string& name, int fallback) const {
    const Json::Value value = getProperty(name);
    return value.isNumeric() && value.isConvertibleTo(Json::intValue) ? value.asInt() : fallback;
}

Json::Value Task::getProperties() const {
    return _record.get("properties", Json::objectValue);
}

void Task::setProperty(const std::string& name, const Json::Value& value) {
    PLATFORM_CALL_NAMED("Task::setProperty", void(), name, toText(value));
    _changes["properties"][name] = value;
    _store();
}

void Task::beginUpdate() {
    ++_openUpdates;
}

void Task::endUpdate() {
    --_openUpdates;
    _store();
}

void Task::reload() {
    _record = kTasks.get(_key);
    overlay(_record, _changes);
}

void Task::setCreatePid(pid_t pid) {
    _changes["state"]["creator"] = pid;
    _store();
}

void Task::finish(bool removeRecord) {
    _changes["state"]["finished"] = true;
    _store();
    if (removeRecord) {
        remove();
    }
}

bool Task::isFinished() const {
    return _record["state"]["finished"].asBool();
}

void Task::remove() {
    kTasks.erase(_key);
}

// Only the changes are written, over the record as it is now, so that no process undoes another's.
void Task::_store() {
    if (_openUpdates > 0) {
        overlay(_record, _changes);
        return;
    }
    const Lock lock("tasks");
    reload();
    if (kTasks.put(_key, _record)) {
        _changes.clear();
    }
}

}  // namespace HVN
