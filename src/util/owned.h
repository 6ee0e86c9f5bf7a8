// Owners for what C interfaces hand out.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace confbkp {

template <auto release>
struct Releaser {
    template <class T>
    void operator()(T* resource) const {
        release(resource);
    }
};

/// A pointer that is passed to its release function on every path: Owned<QORVUSER, QORVUserFree>.
template <class T, auto release>
using Owned = std::unique_ptr<T, Releaser<release>>;

inline void freeMemory(void* memory) {
    std::free(memory);
}

/// A text from malloc.
using CString = Owned<char, freeMemory>;

/// Lends an owner to a call that fills or moves its pointer: QORVUserGet(name, outPtr(user)).
/// The owner has the result at the end of the full expression, so look at it in the next statement.
template <class Owner>
class OutPtr {
public:
    explicit OutPtr(Owner& owner) : _owner(owner), _pointer(owner.release()) {}
    ~OutPtr() { _owner.reset(_pointer); }
    OutPtr(const OutPtr&) = delete;
    OutPtr& operator=(const OutPtr&) = delete;

    operator typename Owner::pointer *() { return &_pointer; }

private:
    Owner& _owner;
    typename Owner::pointer _pointer;
};

template <class Owner>
OutPtr<Owner> outPtr(Owner& owner) {
    return OutPtr<Owner>(owner);
}

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : _fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        std::swap(_fd, other._fd);
        return *this;
    }
    ~FileDescriptor() { close(); }

    explicit operator bool() const { return _fd >= 0; }
    int get() const { return _fd; }
    /// False when the close reports that earlier writes were lost.
    bool close() { return _fd < 0 || ::close(std::exchange(_fd, -1)) == 0; }

private:
    int _fd = -1;
};

/// Runs an action when the scope ends. The action must not throw.
template <class Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : _action(std::move(action)) {}
    ~ScopeExit() { _action(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action _action;
};

}  // namespace confbkp
