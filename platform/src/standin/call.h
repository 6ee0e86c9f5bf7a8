// How every platform function begins and how it fails.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include <qorv/error.h>

/// The first statement of a platform function: journals the call with the listed arguments (never a secret), and
/// returns failure when a test has asked for that.
#define PLATFORM_CALL(failure, ...) PLATFORM_CALL_NAMED(__func__, failure __VA_OPT__(, ) __VA_ARGS__)

/// The same for a member function, which is known by its class and name.
#define PLATFORM_CALL_NAMED(name, failure, ...)                        \
    const standin::Call platformCall(name __VA_OPT__(, ) __VA_ARGS__); \
    if (platformCall.fails()) {                                        \
        return failure;                                                \
    }

namespace standin {

/// Sets the platform error and gives the function's failure result.
template <class Result = int>
Result fail(int error, Result result = -1, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    BRIKCErrSetEx(error, file, line);
    return result;
}

/// A step inside the stand-in at which a test can hold a process as it holds a platform call (holdCall), to kill it
/// there.
void pauseIfHeld(const char* step);

/// Whether a test has asked BRIKCSleep to pause for its length.
bool isSleepForReal();

/// One running platform call. What the platform calls of itself meanwhile is neither journalled nor made to fail.
/// A function that cannot fail declares one of these by hand, if its calls are worth journalling.
class Call {
public:
    template <class... Arguments>
    explicit Call(const char* name, const Arguments&... arguments) {
        if (_enter()) {
            _fails = _observe(name, {_describe(arguments)...});
        }
    }
    Call(const char* name, const std::vector<std::string>& arguments) : _fails(_enter() && _observe(name, arguments)) {}
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    bool fails() const { return _fails; }

private:
    template <class Value>
    static std::string _describe(const Value& value) {
        if constexpr (std::is_enum_v<Value>) {
            return std::to_string(static_cast<long long>(value));
        } else if constexpr (std::is_arithmetic_v<Value>) {
            return std::to_string(value);
        } else if constexpr (std::is_pointer_v<Value>) {
            return value ? value : "NULL";
        } else {
            return std::string(value);
        }
    }

    /// True for an outermost call while a test is watching.
    static bool _enter();
    static bool _observe(const char* name, const std::vector<std::string>& arguments);

    bool _fails = false;
};

}  // namespace standin
