#include <utility>

#include <qorv/scheduler.h>

#include "seed.h"

namespace image {
namespace {

// Each with the commands that its tasks run.
constexpr std::pair<const char*, const char*> kBuildInApps[] = {
    {"QORV.RecycleBin", "/usr/qorv/bin/empty-recycle-bins --days 30"},
    {"QORV.RecycleBin", "/usr/qorv/bin/empty-recycle-bins --days 7"},
    {"QORV.DiskTest", "/usr/qorv/bin/test-disks"},
};

constexpr const char* kSampleTasks[] = {
    R"({"id": 9, "app": "QORV.RecycleBin", "name": "Empty the recycle bins", "schedule": "0 3 * * 0",
        "command": "/usr/qorv/bin/empty-recycle-bins --days 30"})",
    R"({"id": 10, "app": "QORV.DiskTest", "name": "Test the disks", "schedule": "30 1 1 * *",
        "command": "/usr/qorv/bin/test-disks", "token": "Sesame-task"})",
    R"({"id": 11, "name": "Alice's own script", "schedule": "0 * * * *", "command": "/volume1/homes/alice/sync.sh"})",
};

void factory() {
    for (const auto& [app, command] : kBuildInApps) {
        must(QORVSchedBuildInAppAdd(app, command));
    }
}

void sample() {
    for (const char* task : kSampleTasks) {
        must(QORVSchedTaskSaveFromJson(task, kSchedKeepId));
    }
}

const Seed kSeed(Stage::Services, factory, sample);

}  // namespace
}  // namespace image
