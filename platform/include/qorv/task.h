// The task store: records of named JSON values that every process can open by owner and id.
#pragma once

#include <json/value.h>
#include <sys/types.h>

#include <string>

namespace HVN {

namespace TaskUtil {

/// A new id that begins with the prefix.
std::string getUniqueID(const std::string& owner, const std::string& prefix);
bool checkTaskExists(const std::string& owner, const std::string& id);

}  // namespace TaskUtil

/// One record. It shows what it last read or wrote; a change that cannot be stored is not reported.
class Task {
public:
    /// Opens the record, and makes it when there is none.
    Task(const std::string& owner, const std::string& id);

    bool hasProperty(const std::string& name) const;
    /// Null when absent.
    Json::Value getProperty(const std::string& name) const;
    std::string getStringProperty(const std::string& name, const std::string& fallback) const;
    int getIntProperty(const std::string& name, int fallback) const;
    /// All properties as one object.
    Json::Value getProperties() const;
    void setProperty(const std::string& name, const Json::Value& value);

    /// What is set between these two calls is stored as one change.
    void beginUpdate();
    void endUpdate();

    /// Reads what other processes have written.
    void reload();
    void setCreatePid(pid_t pid);
    void finish(bool removeRecord);
    bool isFinished() const;
    void remove();

private:
    void _store();

    std::string _key;
    Json::Value _record;
    Json::Value _changes;
    int _openUpdates = 0;
};

}  // namespace HVN
