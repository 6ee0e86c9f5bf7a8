// qorv-bench: times export and restore, as whole commands, in the appliance that it runs in and remakes.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>

#include <standin/control.h>

namespace {

// Each measured command runs this often unless its caller gives another number.
constexpr int kRuns = 5;
constexpr double kMebibyte = 1024.0 * 1024.0;

// The label of the memberships comparison in benchmark() spells this number out, so change both
// together.
constexpr int kMostUsersBesideTheSample = 19980;

// The starting values lose to the first real sample: 1e9 seconds gives way in std::min, and 0 MiB
// in std::max.
struct Cost {
    double seconds = 1e9;
    double mebibytes = 0;
};

// The parentheses make one subshell of the command, so the redirection covers every part of an &&
// chain and not just the last. Any status but 0 throws.
void run(const std::string& command) {
    if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

// The appliance has a process table of its own, so this is the command with tar, xz and all other children.
double residentMebibytes() {
    size_t pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        size_t mapped = 0;
        size_t resident = 0;
        // Names such as "meminfo" become 0 in atoi and drop out, as do this process and those with
        // a lower number. A process that ends between the listing and the read fails to open and
        // adds nothing.
        if (std::atoi(entry.path().filename().c_str()) > getpid() &&
            std::ifstream(entry.path() / "statm") >> mapped >> resident) {
            // The second field of statm is the resident size in pages. A page that several
            // processes share is counted in each of them.
            pages += resident;
        }
    }
    return static_cast<double>(pages * getpagesize()) / kMebibyte;
}

// The shortest time and the highest memory of several runs.
Cost measure(const std::string& command, const std::string& preparation = "true", int runs = kRuns) {
    using Clock = std::chrono::steady_clock;
    Cost cost;
    for (int i = 0; i < runs; ++i) {
        // The preparation runs before each round and outside the timing. The sync writes its data
        // out first, so that the command is not charged for it.
        run(preparation + " && sync -f /");
        // The command blocks its own thread, which leaves this one free to sample the memory.
        auto duration = std::async(std::launch::async, [&] {
            const auto start = Clock::now();
            run(command);
            return std::chrono::duration<double>(Clock::now() - start).count();
        });
        // One sample is taken about every 10 ms, so a shorter peak can slip through, and a command
        // that ends within the first 10 ms reports 0 MiB.
        while (duration.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            cost.mebibytes = std::max(cost.mebibytes, residentMebibytes());
        }
        // get() also rethrows here what run() threw in the other thread, so a failed command ends
        // the whole benchmark.
        cost.seconds = std::min(cost.seconds, duration.get());
    }
    return cost;
}

// Hands the cost back unchanged, so that a measurement can be printed and kept in one expression.
Cost report(const char* what, int count, Cost cost, const char* unit = "users") {
    std::printf("%-16s %6d %-5s  %7.2f s  %5.0f MiB\n", what, count, unit, cost.seconds, cost.mebibytes);
    std::fflush(stdout);
    return cost;
}

// Leaves /outside/backup.kfg behind, which the restores and the two writers of changed backups
// below read. It therefore has to run before them.
Cost measureExport(int users) {
    run("qorv-provision --sample --users " + std::to_string(users) + " && mkdir -p /outside");
    return report("export", users, measure("qorv-manage export /outside/backup.kfg"));
}

// Restores whatever the last measureExport() wrote. The number of users is only printed here, so
// it must be the one given to that export.
Cost measureRestore(int users) {
    return report("restore", users, measure("qorv-manage restore /outside/backup.kfg --overwrite", "qorv-provision"));
}

// The last export with that many groups added, each of which holds every user.
void writeGroupedBackup(int groups) {
    run("rm -rf /outside/grouped && mkdir /outside/grouped && tar -C /outside/grouped -xJf /outside/backup.kfg");
    // With 100 groups, n runs from 1 to 100 and gives everyone1 to everyone100 with the gids 70001
    // to 70100. The second insert pairs each group above 70000 with each user, so every user gains
    // 100 rows.
    run("sqlite3 /outside/grouped/ConfigBkp/_Qorv_ConfBkp.db \""
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
        std::to_string(groups) +
        ") insert into confbkp_group_tb select 'everyone' || i, 70000 + i, '' from n;"
        "insert into confbkp_group_member_list_tb select g.name, u.name from confbkp_group_tb g, confbkp_user_tb u"
        " where g.gid > 70000\"");
    run("tar -C /outside/grouped -cJf /outside/grouped.kfg ConfigBkp");
}

// Side by side, with fewer runs: each takes a minute.
std::pair<Cost, Cost> measureMemberships(int users, int groups) {
    // This applies to the two restores; the export before them keeps the usual five runs.
    constexpr int kRunsOfLargeRestores = 3;
    measureExport(users);
    writeGroupedBackup(groups);
    // Both restores have the same users and the same number of runs, so that their ratio shows the
    // cost of the memberships.
    const Cost plain =
        report("restore", users,
               measure("qorv-manage restore /outside/backup.kfg --overwrite", "qorv-provision", kRunsOfLargeRestores));
    const Cost grouped =
        report("restore, grouped", users,
               measure("qorv-manage restore /outside/grouped.kfg --overwrite", "qorv-provision", kRunsOfLargeRestores));
    return {plain, grouped};
}

// The sample's last export with that many more scheduled tasks, each of a built-in application.
std::string writeTaskBackup(int tasks) {
    // The number is part of the name, so the backups for 200 and for 2000 tasks lie side by side.
    const std::string folder = "/outside/tasks" + std::to_string(tasks);
    run("rm -rf " + folder + " && mkdir " + folder + " && tar -C " + folder + " -xJf /outside/backup.kfg");
    // For 200 tasks the ids are 101 to 300, and each id stands both in its column and in the JSON
    // text beside it.
    run("sqlite3 " + folder +
        "/ConfigBkp/_Qorv_ConfBkp.db \""
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
        std::to_string(tasks) +
        ") insert into confbkp_scheduler_table select 100 + i, json_object('id', 100 + i, 'app', 'QORV.RecycleBin',"
        " 'name', 'Empty the bins ' || i, 'schedule', '0 3 * * 0',"
        " 'command', '/usr/qorv/bin/empty-recycle-bins --days ' || i) from n\"");
    run("tar -C " + folder + " -cJf " + folder + ".kfg ConfigBkp");
    return folder + ".kfg";
}

// The scheduler alone, so that the tasks are most of what is measured.
Cost measureTasks(int tasks) {
    const std::string backup = writeTaskBackup(tasks);
    return report("restore, tasks", tasks,
                  measure("qorv-manage restore " + backup + " scheduler --overwrite", "qorv-provision"), "tasks");
}

// A miss is only printed and does not change the exit status. The test uses the unrounded figure:
// 2.004 against 2 prints as 2.00 and is still marked.
void compare(const char* what, double figure, double target) {
    std::printf("%-48s %6.2f  (target: at most %g)%s\n", what, figure, target, figure <= target ? "" : "  MISSED");
}

// The order matters, as each step works on the backup that the latest measureExport() left. The
// task backups and the unpacked floor need the one of 2000 users, and the plain unpacking and the
// tree the one of 16000.
void benchmark() {
    const Cost small = measureExport(2000);
    const Cost fewTasks = measureTasks(200);
    const Cost manyTasks = measureTasks(2000);
    run("tar -C /outside -xf /outside/backup.kfg");
    const Cost floor = report("tar -Jcf alone", 2000, measure("tar -C /outside -Jcf /outside/floor.kfg ConfigBkp"));
    const Cost halfExport = measureExport(8000);
    const Cost halfRestore = measureRestore(8000);
    const Cost fullExport = measureExport(16000);
    const Cost unpack =
        report("tar -xJf alone", 16000,
               measure("tar -C /outside/open -xJf /outside/backup.kfg", "rm -rf /outside/open && mkdir /outside/open"));
    const Cost opening = report("tree", 16000, measure("qorv-manage tree /outside/backup.kfg"));
    const Cost fullRestore = measureRestore(16000);
    // As many users as fit beside the sample's own under the platform's 20,000 accounts.
    const auto [ungrouped, grouped] = measureMemberships(kMostUsersBesideTheSample, 100);

    std::puts("");
    compare("export / tar alone, 2000 users", small.seconds / floor.seconds, 2);
    // Time in step with the users would give 2 here, and time in step with their square 4.
    compare("export, 16000 / 8000 users", fullExport.seconds / halfExport.seconds, 2.3);
    compare("restore, 16000 / 8000 users", fullRestore.seconds / halfRestore.seconds, 2.3);
    compare("tree / tar -xJf alone, 16000 users", opening.seconds / unpack.seconds, 1.5);
    compare("MiB at the peak, 16000 users", std::max(fullExport.mebibytes, fullRestore.mebibytes), 256);
    compare("restore, 19980 users in 100 groups of all / in none", grouped.seconds / ungrouped.seconds, 1.5);
    // Ten times the tasks may take at most twelve times as long.
    compare("restore, 2000 / 200 scheduled tasks", manyTasks.seconds / fewTasks.seconds, 12);
}

}  // namespace

int main() try {
    // This comes before the first command, because the benchmark provisions and overwrites the
    // system that it runs on.
    if (!standin::isInAppliance()) {
        throw std::runtime_error("start me through scripts/bench");
    }
    benchmark();
    return EXIT_SUCCESS;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "qorv-bench: %s\n", failure.what());
    return EXIT_FAILURE;
}
