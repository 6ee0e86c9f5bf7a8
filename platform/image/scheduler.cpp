#include <qorv/scheduler.h>
#include <standin/files.h>
#include <standin/scheduler.h>

#include "seed.h"

namespace image {
namespace {

// The built-in applications that have tasks, and the program that each runs. A program notes the words it was given,
// so that a test can see what a task ran.
constexpr struct {
    const char* id;
    const char* program;
} kApplications[] = {
    {"QORV.RecycleBin", "/usr/qorv/bin/empty-recycle-bins"},
    {"QORV.DiskTest", "/usr/qorv/bin/test-disks"},
};

constexpr const char* kSampleTasks[] = {
    R"({"id": 9, "app": "QORV.RecycleBin", "name": "Empty the recycle bins", "schedule": "0 3 * * 0",
        "command": "/usr/qorv/bin/empty-recycle-bins --days 30"})",
    R"({"id": 10, "app": "QORV.DiskTest", "name": "Test the disks", "schedule": "30 1 1 * *",
        "command": "/usr/qorv/bin/test-disks --token 'Sesame-task'"})",
    R"({"id": 11, "name": "Alice's own script", "schedule": "0 * * * *", "command": "/volume1/homes/alice/sync.sh"})",
};

void factory() {
    for (const auto& [id, program] : kApplications) {
        must(standin::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"/var/log/$(basename \"$0\").words\"\n",
                                0755));
        must(standin::installApplication(id, program));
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
