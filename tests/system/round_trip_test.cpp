#include <map>
#include <span>

#include <qorvconf-backup/routine.h>

#include "system/whole.h"

using namespace QORV::Backup;

namespace {

// What a restore changes on purpose: in the rows that begin so, this text becomes that.
struct Change {
    const char* row;
    std::string before;
    const char* after;
};

const Change kIntendedChanges[] = {
    // Rules made for another network could lock the administrator out.
    {"confbkp_config_tb|'FIREWALL_config'", R"("status":true)", R"("status":false)"},
    // The relay's alias belongs to the old appliance, and the relay maps its ports by itself.
    {"confbkp_config_tb|'HOPBRIDGE_config'", R"("enable":true)", R"("enable":false)"},
    {"confbkp_config_tb|'PORTFORWARD_rule'", "hopbridge udp 40443 40443\n", ""},
};

// A restored account also gets a row without a limit for each protocol that had none.
bool isBandwidthWithoutLimit(const std::string& row) {
    return row.find("_bandwidth_table|") != std::string::npos && row.ends_with("|2|0|0|0|0|''");
}

Texts withIntendedChanges(Texts rows) {
    for (const Change& change : kIntendedChanges) {
        std::string& row = rows.at(std::ranges::lower_bound(rows, change.row) - rows.begin());
        row.replace(row.find(change.before), change.before.size(), change.after);
    }
    return rows;
}

// What each routine would bring back from this appliance. Those that share one export show it in their tree lines.
std::map<std::string, Texts> contentsByRoutine() {
    const Backup whole = Backup::ofThisAppliance();
    const Texts nothing = contentsOf(Backup::withoutRows());
    std::map<std::string, Texts> contents;
    for (const auto& routine : std::span(grgConfbkpRoutine, ConfbkpOPSize())) {
        const Texts own = contentsOf(Backup::ofRoutine(routine.name));
        contents[routine.name] = own == nothing && routine.listFn ? whole.listRoutine(routine.name).lines : own;
    }
    return contents;
}

TEST(RoundTrip, EveryServiceOfTheSampleDiffersFromTheFactorys) {
    becomeSampleAppliance();
    auto sample = contentsByRoutine();
    becomeFactoryAppliance();
    for (const auto& [routine, factory] : contentsByRoutine()) {
        // Both have the same volumes, which a backup describes and does not restore.
        EXPECT_EQ(sample[routine] == factory, routine == "volume") << routine;
    }
}

TEST(RoundTrip, AFactoryApplianceBecomesTheSample) {
    becomeSampleAppliance();
    const Backup original = Backup::ofThisAppliance();
    expectNoTraces();

    becomeFactoryAppliance();
    const RestoreOutcome outcome = restoreEverything(RestoreTask(original.archive()));
    ASSERT_EQ(outcome.result, ConfigRestore::kOk) << systemLog();
    expectNoTraces();

    Texts differences;
    std::ranges::set_symmetric_difference(withIntendedChanges(contentsOf(original)),
                                          contentsOf(Backup::ofThisAppliance()), std::back_inserter(differences));
    std::erase_if(differences, isBandwidthWithoutLimit);
    for (const std::string& row : differences) {
        ADD_FAILURE() << "In one backup only: " << row;
    }
}

}  // namespace
