#include <qorv/scheduler.h>

#include "seed.h"

namespace image {
namespace {

constexpr const char* kSampleTasks[] = {
    R"({"id": 9, "app": "QORV.RecycleBin", "name": "Empty the recycle bins", "schedule": "0 3 * * 0",
        "command": "/usr/qorv/bin/empty-recycle-bins --days 30"})",
    R"({"id": 10, "app": "QORV.DiskTest", "name": "Test the disks", "schedule": "30 1 1 * *",
        "command": "/usr/qorv/bin/test-disks --token 'Sesame-task'"})",
    R"({"id": 11, "name": "Alice's own script", "schedule": "0 * * * *", "command": "/volume1/homes/alice/sync.sh"})",
};

void sample() {
    for (const char* task : kSampleTasks) {
        must(QORVSchedTaskSaveFromJson(task, kSchedKeepId));
    }
}

const Seed kSeed(Stage::Services, nullptr, sample);

}  // namespace
}  // namespace image
