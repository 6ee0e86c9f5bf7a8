#include <qorv/systemd.h>
#include <standin/call.h>
#include <standin/store.h>

using namespace standin;

namespace {

// A unit has a state while the table has its name.
constexpr Table kEnabled{"units/enabled"};
constexpr Table kActive{"units/active"};

bool setState(const Table& state, std::string_view unit, bool on) {
    if (on) {
        return state.put(unit, true);
    }
    return state.erase(unit) || !state.has(unit) || fail(kErrIo, false);
}

bool runOnly(const std::vector<std::string>& units) {
    bool isDone = true;
    for (const std::string& unit : kActive.keys()) {
        isDone &= setState(kActive, unit, false);
    }
    for (const std::string& unit : units) {
        isDone &= setState(kActive, unit, true);
    }
    return isDone;
}

}  // namespace

int QORVCSystemdEnableStatusGet(const char* unit) {
    PLATFORM_CALL(-1, unit);
    return kEnabled.has(unit);
}

bool QORVCSystemdEnableInGenerator(const char* unit) {
    PLATFORM_CALL(false, unit);
    return setState(kEnabled, unit, true);
}

bool QORVCSystemdDisableInGenerator(const char* unit) {
    PLATFORM_CALL(false, unit);
    return setState(kEnabled, unit, false);
}

bool QORVCSystemdStart(const char* unit) {
    PLATFORM_CALL(false, unit);
    return setState(kActive, unit, true);
}

bool QORVCSystemdStop(const char* unit) {
    PLATFORM_CALL(false, unit);
    return setState(kActive, unit, false);
}

bool QORVSystemdEnable(const std::string& unit) {
    PLATFORM_CALL(false, unit);
    return setState(kEnabled, unit, true);
}

bool QORVSystemdDisable(const std::string& unit) {
    PLATFORM_CALL(false, unit);
    return setState(kEnabled, unit, false);
}

int QORVSystemdEnableStatusGet(const std::string& unit) {
    PLATFORM_CALL(-1, unit);
    return kEnabled.has(unit);
}

int QORVSystemdActiveStatusGet(const std::string& unit) {
    PLATFORM_CALL(-1, unit);
    return kActive.has(unit);
}

bool QORVSystemdIsolateTarget(const std::string& target, const char* /*mode*/) {
    PLATFORM_CALL(false, target);
    return runOnly({target});
}

bool QORVSystemdIsolateToDefaultTarget() {
    PLATFORM_CALL(false);
    return runOnly(kEnabled.keys());
}

// The stand-in reads the state of a unit anew for every call, so there is nothing cached to drop.
bool QORVSystemdDaemonReload() {
    PLATFORM_CALL(false);
    return true;
}
