#include <qorvconf-backup/restore_status.h>

#include "support/appliance.h"

using QORV::Backup::RestoreStatus;

namespace {

struct Status : OnFactoryAppliance {
    // As another process would see it.
    static Json::Value stored(const char* property) { return RestoreStatus("task").getProperty(property); }
};

TEST_F(Status, TheServicesShareTheirPartOfTheBar) {
    RestoreStatus status("task");
    status.init(4);
    status.statusSet("stopping_system_service");
    EXPECT_EQ(stored("percentage"), 5.0);
    for (const double percentage : {15.0, 31.25, 47.5, 63.75}) {
        status.currentServiceSet("afp", "label");
        EXPECT_EQ(stored("percentage"), percentage);
    }
    status.statusSet("restoring");
    EXPECT_EQ(stored("status"), "restoring_service");
    EXPECT_EQ(stored("current_service_count"), 4);
    status.statusSet("starting_system_service");
    EXPECT_EQ(stored("percentage"), 80.0);
    EXPECT_EQ(stored("next_percentage"), 100.0);
}

TEST_F(Status, NoServicesDivideNothing) {
    RestoreStatus status("task");
    status.init(0);
    status.currentServiceSet("afp", "label");
    EXPECT_EQ(stored("next_percentage"), 5.0);
}

TEST_F(Status, FailuresAddUpAndTheFirstCodeStays) {
    RestoreStatus status("task");
    EXPECT_TRUE(status.isServiceOK());
    status.failedServiceSet("afp", "a");
    status.failedServiceSet("nfs", "n");
    status.failedSet();
    EXPECT_FALSE(status.isServiceOK());
    EXPECT_EQ(stored("failed_services"), parseJson(R"([{"id": "afp", "text": "a"}, {"id": "nfs", "text": "n"}])"));
    EXPECT_EQ(stored("err_code"), 4);
    EXPECT_EQ(stored("detail_in_log"), true);
}

// The hybrid share's import enters "starting_system_service" again after the services were started.
TEST_F(Status, TheBarStaysWithinItsWholeWhateverTheCountAndAStepEnteredAgain) {
    for (const int services : {3, 7, 41}) {
        RestoreStatus status("task");
        status.init(services);
        status.statusSet("stopping_system_service");
        for (int i = 0; i < services; ++i) {
            status.currentServiceSet("afp", "label");
        }
        status.statusSet("starting_system_service");
        status.statusSet("starting_system_service");
        EXPECT_EQ(stored("percentage"), 100.0) << services;
        EXPECT_EQ(stored("next_percentage"), 100.0) << services;
    }
}

// Only what was recorded counts as restored: a write that the full disk lost leaves its service unnamed.
TEST_F(Status, OnlyAServiceWhoseEndWasKeptIsNamedAsRestored) {
    const SmallDisk disk("/var/lib/standin/tasks", 256);
    RestoreStatus status("task");
    status.init(3);
    status.restoredServiceSet("afp", "a");
    disk.fill();
    status.restoredServiceSet("nfs", "n");
    status.failedServiceSet("ftp", "f");
    EXPECT_EQ(stored("restored_services"), parseJson(R"([{"id": "afp", "text": "a"}])"));
    EXPECT_TRUE(stored("failed_services").isNull());
}

TEST_F(Status, ANewRunStartsWithNothingRestored) {
    RestoreStatus status("task");
    status.init(1);
    status.restoredServiceSet("afp", "a");
    status.init(1);
    EXPECT_TRUE(stored("restored_services").isNull());
}

}  // namespace
