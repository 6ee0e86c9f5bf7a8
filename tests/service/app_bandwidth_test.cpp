#include <array>

#include <qorv/bandwidth.h>

#include <qorvconf-backup/routine.h>
#include <qorvconf-backup/service/app_bandwidth.h>

#include "support/accounts.h"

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

// sqlite keeps an integer beyond the signed 64-bit range as a REAL, which is how a peer that formats rates as unsigned
// numbers stores the largest ones. Any other text reads by its leading digits.
TEST_F(AccountBandwidth, RatesAsPeersStoreThemComeBackAsTheyWent) {
    const struct {
        const char* stored;
        uint64_t rate;
        const char* logLine;
    } cases[] = {
        {"18446744073709551615", UINT64_MAX,
         "upload_rate[1.84467440737096e+19] is a real number, taken as [18446744073709551615]"},
        {"1e19", 10'000'000'000'000'000'000ULL,
         "upload_rate[1.0e+19] is a real number, taken as [10000000000000000000]"},
        {"-1e19", 0, "upload_rate[-1.0e+19] is a real number, taken as [0]"},
        {"-1", UINT64_MAX, nullptr},
        {"0.5", 0, "upload_rate has other text after its digits; its leading digits [0] are taken"},
        {"'7 kB'", 7, "upload_rate has other text after its digits; its leading digits [7] are taken"},
    };
    for (const auto& [stored, rate, logLine] : cases) {
        becomeSampleAppliance();
        const Backup backup = Backup::ofThisAppliance();
        backup.sql(std::string("update confbkp_user_bandwidth_table set upload_rate = ") + stored);
        becomeFactoryAppliance();
        EXPECT_THAT(restoreAccounts(backup).failedServices, IsEmpty()) << stored;
        const std::string signedForm = std::to_string(static_cast<long long>(rate));
        EXPECT_THAT(limitsOf("user", "bob"), Contains("bob|4|1|" + signedForm + "|2000|0|0|")) << stored;
        if (logLine) {
            EXPECT_THAT(systemLog(), HasSubstr(logLine)) << stored;
        }
    }
}

// A user restore that the capacity refuses writes no user, and the services after it have none to restore.
TEST_F(AccountBandwidth, AccountsThatWereNotRestoredAreNotLoggedOneByOne) {
    const Backup backup = Backup::ofThisAppliance();
    backup.sql(R"(with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000)
                  insert into confbkp_user_tb select 'many' || i, 5000 + i, 100, '', '', 'hash', 'LM', 'NT', 0, -1, 1, 1
                  from n;
                  insert into confbkp_user_bandwidth_table select name, 4, 1, 1, 1, 0, 0, '' from confbkp_user_tb)");
    becomeFactoryAppliance();
    setCapacity("maxaccounts", "100");
    EXPECT_THAT(restoreAccounts(backup).failedServices, Contains("user"));
    const std::string log = systemLog();
    EXPECT_LT(std::ranges::count(log, '\n'), 100) << log.substr(0, 2000);

    becomeSampleAppliance();
    const Handle h = Backup::ofThisAppliance().open(true);
    ASSERT_EQ(QORV::Backup::ConfbkpOPGet("user")->importFn(h.get()), 0);
    standin::removeUser("bob");
    EXPECT_EQ(QORVConfbkpBandwidthImport(h.get()), 0);
    EXPECT_THAT(systemLog(), HasSubstr("Accounts not on this system, whose user limits are passed over: 1"));
    EXPECT_THAT(systemLog(), Not(HasSubstr("Fail to get user data")));
    EXPECT_EQ(limitsOf("user", "alice").size(), 4);
}

TEST_F(AccountBandwidth, DamageFailsItsAccountOnly) {
    const struct {
        const char* damage;
        bool fails;
        bool restoresAlice;
    } cases[] = {
        {"update confbkp_user_bandwidth_table set upload_rate = NULL", true, true},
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
