#include <array>

#include <qorv/bandwidth.h>

#include "support/backup.h"

namespace {

struct AccountBandwidth : OnSampleAppliance {
    static RestoreOutcome restoreAccounts(const Backup& backup) {
        return restore(backup.archive(), {.services = {"user", "group"}, .overwrite = true});
    }

    static Texts limitsOf(const std::string& kind, const std::string& name) {
        return Backup::ofRoutine("app_bandwidth")
            .sql("select * from confbkp_" + kind + "_bandwidth_table where user_name = '" + name + "'");
    }
};

TEST_F(AccountBandwidth, GoesOutAndComesBackUnderTheNameThatTheAccountGets) {
    EXPECT_THAT(limitsOf("user", "bob"), ElementsAre("bob|4|1|500|2000|0|0|"));
    EXPECT_THAT(limitsOf("user", "alice"), IsEmpty());
    const Backup backup = Backup::ofThisAppliance();
    backup.sql(R"(update confbkp_user_tb set name = 'root' where name = 'bob';
                  update confbkp_user_bandwidth_table set user_name = 'root')");

    becomeFactoryAppliance();
    ASSERT_EQ(restoreAccounts(backup).result, ConfigRestore::kOk);
    EXPECT_THAT(limitsOf("user", "root_1"), ElementsAre("root_1|8|2|0|0|0|0|", "root_1|4|1|500|2000|0|0|",
                                                        "root_1|2|2|0|0|0|0|", "root_1|1|2|0|0|0|0|"));
    EXPECT_THAT(limitsOf("group", "media"), Contains("media|2|3|100|200|300|400|000000001111111122222222"));
}

TEST_F(AccountBandwidth, EverySixtyFourBitRateComesBackWhole) {
    constexpr uint64_t kRates[] = {UINT64_MAX, 1ULL << 63, (1ULL << 63) - 1, 1};
    const QORVAccountBandwidth limits{.id = 1027,
                                      .state = 1,
                                      .protocol = 8,
                                      .owner = BandwidthOwner::User,
                                      .uploadRate = kRates[0],
                                      .downloadRate = kRates[1],
                                      .uploadRate2 = kRates[2],
                                      .downloadRate2 = kRates[3]};
    ASSERT_EQ(QORVBandwidthConfSetByID(&limits), 0);
    const Backup backup = Backup::ofThisAppliance();

    becomeFactoryAppliance();
    ASSERT_EQ(restoreAccounts(backup).result, ConfigRestore::kOk);
    QORVAccountBandwidth restored{};
    ASSERT_EQ(QORVBandwidthConfGetByID(BandwidthOwner::User, 1027, 8, &restored), 0);
    EXPECT_THAT((std::array{restored.uploadRate, restored.downloadRate, restored.uploadRate2, restored.downloadRate2}),
                ElementsAreArray(kRates));
}

TEST_F(AccountBandwidth, DamageFailsItsAccountOnly) {
    const struct {
        const char* damage;
        bool fails;
        bool restoresAlice;
    } cases[] = {
        {"update confbkp_user_bandwidth_table set upload_rate = NULL", true, true},
        {"update confbkp_user_bandwidth_table set upload_rate = 1.84467440737096e+19", true, true},
        {"update confbkp_user_bandwidth_table set download_rate2 = '7 kB'", true, true},
        {"alter table confbkp_user_bandwidth_table rename user_name to nobody", true, false},
        {"drop table confbkp_user_bandwidth_table", false, false},
    };
    for (const auto& [damage, fails, restoresAlice] : cases) {
        becomeSampleAppliance();
        const Backup backup = Backup::ofThisAppliance();
        backup.sql(damage);
        becomeFactoryAppliance();
        EXPECT_EQ(restoreAccounts(backup).failedServices, fails ? Texts{"app_bandwidth"} : Texts{}) << damage;
        EXPECT_THAT(limitsOf("user", "bob"), IsEmpty()) << damage;
        EXPECT_EQ(limitsOf("user", "alice").size(), restoresAlice ? 4 : 0) << damage;
        EXPECT_EQ(limitsOf("group", "media").size(), 4) << damage;
    }
}

TEST_F(AccountBandwidth, FailuresOfThePlatformAreReported) {
    failCall("QORVBandwidthConfSetByID", {.times = 1});
    EXPECT_THAT(restoreAccounts(Backup::ofThisAppliance()).failedServices, ElementsAre("app_bandwidth"));
    for (const char* call : {"BRIKUserEnum", "QORVGroupGetGID", "QORVBandwidthConfGetByID"}) {
        failCall(call);
        EXPECT_EQ(Backup::withoutRows().exportRoutine("app_bandwidth"), -1) << call;
        releaseCall(call);
    }
}

}  // namespace
