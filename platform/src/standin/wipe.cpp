#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <standin/changes.h>
#include <standin/control.h>

namespace fs = std::filesystem;

namespace standin {
namespace {

// A process of the appliance before, such as the log's receiver, may still be adding a file while its folder goes.
void removeAll(const fs::path& entry) {
    constexpr int kAttempts = 20;
    for (int attempt = 1;; ++attempt) {
        std::error_code error;
        fs::remove_all(entry, error);
        if (!error) {
            return;
        }
        if (attempt == kAttempts || error != std::errc::directory_not_empty) {
            throw fs::filesystem_error("cannot remove", entry, error);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void visitReplaced(const fs::path& folder, const std::function<void(const fs::path&)>& visit) {
    static const std::set<fs::path> kept{"/bin",  "/dev",     "/lib",     "/lib64",     "/opt",        "/outside",
                                         "/proc", "/usr/bin", "/usr/lib", "/usr/lib64", kChangeCounter};
    for (const fs::path& entry : std::vector<fs::path>(fs::directory_iterator(folder), {})) {
        if (entry == "/usr") {
            visitReplaced(entry, visit);
        } else if (!kept.contains(entry)) {
            visit(entry);
        }
    }
}

}  // namespace

void forEachReplacedEntry(const std::function<void(const fs::path&)>& visit) {
    visitReplaced("/", visit);
}

void wipeAppliance() {
    forEachReplacedEntry(removeAll);
}

}  // namespace standin
