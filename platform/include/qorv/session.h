// Private temporary folders that the platform removes when their time is up.
#pragma once

#include <string>

namespace QORV::Backup {

class TimedSession {
public:
    enum Type { TEMP_DEFAULT = 0, TEMP_VOLUME = 1 };

    /// Makes a new session: in /tmp, or on the first writable volume.
    bool create(Type type, int seconds);
    /// False when the session no longer exists or has expired.
    bool load(const std::string& id);
    /// Removes the session and its folder at once.
    bool destroy();

    /// Empty while no session is held.
    const std::string& getId() const { return _id; }
    const std::string& getPath() const { return _path; }

private:
    std::string _id;
    std::string _path;
};

}  // namespace QORV::Backup
