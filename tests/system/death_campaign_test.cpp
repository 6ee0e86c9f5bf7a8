// A restore killed at the first call of each platform function that it makes, and at calls inside its long loops,
// then run again: it succeeds, and the appliance is what one or two clean restores give, runs what a clean restore
// runs, keeps no unpacked backup that no task names and no working copy beside the settings, and exports.

#include <csignal>
#include <map>
#include <set>

#include <standin/store.h>

#include "system/death.h"

using standin::holdCall;

namespace {

// Who dies: the whole run, as in a power cut; the import step alone; or the caller alone, whose step lives on.
enum class Killed { Run, ImportStep, Caller };

struct Trial {
    std::string function;
    std::string argument;  ///< Empty: its first call.
    Killed killed;
};

std::string describe(const Trial& trial) {
    static const char* const kKilled[] = {"the run", "the import step", "the caller"};
    return trial.function + (trial.argument.empty() ? "" : "(" + trial.argument + ")") + ", killing " +
           kKilled[static_cast<int>(trial.killed)];
}

// The sessions that the tasks in the store name. A task whose caller died before it started keeps its own until it
// expires, as one that another process is to start does.
Texts namedSessions() {
    Texts named;
    const standin::Table tasks("tasks");
    for (const std::string& key : tasks.keys()) {
        named.push_back(tasks.get(key)["properties"].get("sess_id", "").asString());
    }
    return named;
}

// A loop calls its function this often at least; its middle call stands for the loop.
constexpr size_t kLongLoop = 8;

struct DeathCampaign : Campaign {
    // This slice's share: every function at its first call, and the middle call of each long loop, by its
    // argument; who is killed goes round.
    std::vector<Trial> trials() {
        std::vector<std::string> functions;
        std::map<std::string, std::vector<std::string>> arguments;
        for (const auto& entry : restored().journal) {
            if (!arguments.contains(entry.name)) {
                functions.push_back(entry.name);
            }
            arguments[entry.name].push_back(entry.arguments.empty() ? "" : entry.arguments.front());
        }
        std::vector<std::pair<std::string, std::string>> moments;
        for (const std::string& function : functions) {
            moments.emplace_back(function, "");
            const std::vector<std::string>& seen = arguments[function];
            const std::string& middle = seen[seen.size() / 2];
            // Only an argument that names one call of the loop holds it there.
            if (seen.size() >= kLongLoop && !middle.empty() && std::ranges::count(seen, middle) == 1) {
                moments.emplace_back(function, middle);
            }
        }
        std::vector<Trial> mine;
        for (size_t i = GetParam(); i < moments.size(); i += kSlices) {
            mine.push_back({moments[i].first, moments[i].second, static_cast<Killed>(i % 3)});
        }
        EXPECT_THAT(mine, Not(IsEmpty()));
        return mine;
    }

    // False when the run never reached the call, and so did not die.
    static bool dieAt(const Trial& trial, const std::string& archive) {
        holdCall(trial.function, trial.argument);
        standin::startJournal();
        OwnProcess run([&] { return restoreEverything(RestoreTask(archive)).result == ConfigRestore::kOk; });
        const bool isHeld = eventually([&] {
            for (const auto& entry : standin::journal()) {
                if (entry.name == trial.function &&
                    (trial.argument.empty() ||
                     (!entry.arguments.empty() && entry.arguments.front() == trial.argument))) {
                    return true;
                }
            }
            return false;
        });
        const pid_t step = importStep();
        if (trial.killed == Killed::Caller) {
            run.killCaller();
        } else if (trial.killed == Killed::ImportStep && step > 0) {
            ::kill(step, SIGKILL);
            // The caller lives on: it ends the task and removes it, and only then is the trial over.
            standin::releaseCall(trial.function);
            run.wait();
        } else {
            run.kill();
        }
        standin::releaseCall(trial.function);
        EXPECT_TRUE(eventually([] { return isLockFree(); }));
        return isHeld;
    }
};

TEST_P(DeathCampaign, ARestoreRunAgainAfterADeathGivesWhatACleanOneGives) {
    const Restored& clean = restored();
    for (const Trial& trial : trials()) {
        SCOPED_TRACE(describe(trial));
        becomeFactoryAppliance();
        if (!dieAt(trial, clean.archive)) {
            ADD_FAILURE() << "never reached";
            continue;
        }
        // What follows judges the run again; a killed step's exit status is no crash.
        EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
        ASSERT_TRUE(writeFile(standin::kSystemLog, ""));
        {
            const RestoreTask task(clean.archive);
            EXPECT_EQ(restoreEverything(task).result, ConfigRestore::kOk) << systemLog();
        }
        const Texts now = configuration();
        const std::string fromOnce = differencesOf(clean.once, now);
        if (!fromOnce.empty()) {
            EXPECT_EQ(differencesOf(clean.twice, now), "") << "or, from one clean restore:\n" << fromOnce;
        }
        EXPECT_EQ(activeUnits(), clean.units);
        EXPECT_THAT(standin::Table("sessions").keys(), testing::IsSubsetOf(namedSessions()))
            << "an unpacked backup that no task names";
        expectNoTraces();
    }
}

INSTANTIATE_TEST_SUITE_P(Slices, DeathCampaign, testing::Range(0, Campaign::kSlices));

}  // namespace
