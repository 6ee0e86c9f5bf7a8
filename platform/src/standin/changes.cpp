#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include <standin/changes.h>
#include <standin/control.h>
#include <standin/files.h>

namespace standin {
namespace {

using Counter = std::atomic<uint64_t>;

// NULL when it cannot be had; nothing is remembered then.
Counter* mapCounter() {
    const int savedErrno = errno;
    const int fd = isInAppliance() ? open(kChangeCounter, O_RDWR | O_CREAT | O_CLOEXEC, 0644) : -1;
    void* memory = MAP_FAILED;
    if (fd >= 0) {
        if (posix_fallocate(fd, 0, sizeof(Counter)) == 0) {
            memory = mmap(nullptr, sizeof(Counter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        }
        close(fd);
    }
    errno = savedErrno;
    return memory == MAP_FAILED ? nullptr : static_cast<Counter*>(memory);
}

Counter* counter() {
    static Counter* const mapped = mapCounter();
    return mapped;
}

}  // namespace

void noteChange() {
    if (counter()) {
        ++*counter();
    }
}

bool isUnchangedSince(uint64_t& mark) {
    const uint64_t now = counter() ? *counter() + 1 : mark + 1;
    if (std::exchange(mark, now) == now) {
        return true;
    }
    settle();
    return false;
}

}  // namespace standin
