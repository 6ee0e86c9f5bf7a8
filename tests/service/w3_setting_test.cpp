/*
 * Checks the four routines that share the web server's "w3_" rows. An export through one of them
 * writes the rows of all four, while an import applies only the rows that belong to the routine
 * asked for. Values are checked before the first one is applied, and some rows count only on
 * machines that support them. The administration ports are exported, but an import sets them only
 * when a caller asks for that through QORVW3ConfStore::kNotRestored.
 */
#include <sys/personality.h>

#include <qorvconf-backup/service/w3_setting.h>

#include "support/backup.h"

using QORV::Backup::QORVW3ConfStore;

namespace {

struct W3Setting : OnSampleAppliance {
    // On other machines the skip returns before the base class sets up the appliance, and the test
    // body does not run.
    void SetUp() override {
#ifndef __x86_64__
        GTEST_SKIP() << "the rows of the sample are those of an x86_64 machine";
#endif
        OnSampleAppliance::SetUp();
    }
};

const char* const kRoutines[] = {"www_setting", "https_compression", "connectivity", "external_access"};

// Exporting one routine is enough to see the rows of all four.
Texts liveRows(const std::string& prefix = "w3_") {
    return Backup::ofRoutine("www_setting").settings(prefix);
}

Backup backupOf(const std::string& key, const std::string& value) {
    Backup backup = Backup::withoutRows();
    backup.set(key, value);
    return backup;
}

TEST_F(W3Setting, GoesOutIsListedAndComesBack) {
    const Backup backup = Backup::withoutRows();
    for (const char* routine : kRoutines) {
        // All four exports go into the same backup, and each row must still appear once.
        ASSERT_EQ(backup.exportRoutine(routine), 0);
    }
    EXPECT_THAT(
        backup.settings("w3_"),
        ElementsAre("w3_admin_port=5000", "w3_secure_admin_port=5001", "w3_redirectHTTPS=no", "w3_runsyshsts=yes",
                    "w3_runHTTP2=no", "w3_admin_fqdn=", "w3_https_compress=yes", "w3_server_header=Alice's server",
                    "w3_max_connections=4096", "w3_reuse_port=yes", "w3_external_host_ip=nas.example.com",
                    "w3_external_port_hvn_http=", "w3_external_port_hvn_https=8443"));
    EXPECT_THAT(backup.listRoutine("www_setting").lines, ElementsAre("service:enable_hsts=common:enabled"));
    EXPECT_THAT(backup.listRoutine("https_compression").lines, ElementsAre("http_compression:title=common:enabled"));
    EXPECT_THAT(
        backup.listRoutine("connectivity").lines,
        ElementsAre("service:enable_http2=common:disabled", "service:server_header=Alice's server",
                    "service:enable_customized_max_http_connections=4096", "service:enable_reuseport=common:enabled"));
    // An empty external port is listed as disabled, while one that is set shows its number.
    EXPECT_THAT(backup.listRoutine("external_access").lines,
                ElementsAre("hvnoption:external_dns_or_ip=nas.example.com", "common:http=common:disabled",
                            "common:https=8443"));

    becomeFactoryAppliance();
    for (const char* routine : kRoutines) {
        ASSERT_EQ(backup.importRoutine(routine), 0);
    }
    EXPECT_EQ(liveRows(), backup.settings("w3_"));
}

TEST_F(W3Setting, EachRoutineRestoresItsOwnRowsOnly) {
    const Backup backup = Backup::ofRoutine("www_setting");
    // These three rows belong to none of the routines. They are given values unlike the
    // appliance's, so an import that applied one would add it to the changed rows.
    backup.set("w3_admin_port", "6000");
    backup.set("w3_redirectHTTPS", "yes");
    backup.set("w3_admin_fqdn", "other.example.com");
    const std::pair<const char*, Texts> cases[] = {
        {"www_setting", {"w3_runsyshsts=yes"}},
        {"https_compression", {"w3_https_compress=yes"}},
        {"connectivity",
         {"w3_runHTTP2=no", "w3_server_header=Alice's server", "w3_max_connections=4096", "w3_reuse_port=yes"}},
        {"external_access", {"w3_external_host_ip=nas.example.com", "w3_external_port_hvn_https=8443"}},
    };
    for (const auto& [routine, expected] : cases) {
        becomeFactoryAppliance();
        const Texts before = liveRows();
        ASSERT_EQ(backup.importRoutine(routine), 0);
        Texts changed = liveRows();
        // Takes out the rows that were there before the import, which leaves those it changed,
        // with their new values.
        std::erase_if(changed, [&](const std::string& row) { return std::ranges::count(before, row) > 0; });
        EXPECT_EQ(changed, expected) << routine;
    }
}

TEST_F(W3Setting, ABackupWithoutItsRowsIsNotOfferedAndAppliesNothing) {
    // The table is there and has a row, but one of another service, so this is a backup without
    // web rows and not a broken one.
    const Backup backup = backupOf("AFP_isEnableAFP", "1");
    for (const char* routine : kRoutines) {
        EXPECT_EQ(backup.listRoutine(routine).result, kListAbsent);
        EXPECT_EQ(backup.importRoutine(routine), 0);
    }
    EXPECT_THAT(callsOf({"HVN::Set"}), IsEmpty());
}

TEST_F(W3Setting, RowsThatThisMachineLacksAreExportedButIgnored) {
    const Backup backup = Backup::ofRoutine("www_setting");
    becomeFactoryAppliance();
    setSupport("support_reuse_port", false);
    // The changed name and the missing support for port reuse take two of the four lines off the
    // list. The import skips the same two settings and still succeeds.
    const int persona = personality(PER_LINUX32);  // The machine now calls itself i686.
    if (persona < 0) {
        GTEST_SKIP() << "the machine's name cannot be changed here";
    }
    EXPECT_THAT(backup.listRoutine("connectivity").lines, testing::SizeIs(2));
    EXPECT_EQ(backup.importRoutine("connectivity"), 0);
    EXPECT_THAT(liveRows(), testing::IsSupersetOf({"w3_runHTTP2=no", "w3_max_connections=", "w3_reuse_port=no"}));
    // The persona belongs to the process, so it has to be put back for the tests that follow. The
    // checks above are EXPECT and not ASSERT so that this line is reached.
    personality(persona);
}

TEST_F(W3Setting, ARefusedValueLeavesTheServerAsItWas) {
    const Texts before = liveRows();
    for (const auto& [key, value] : {std::pair{"w3_max_connections", "many"},
                                     {"w3_max_connections", "0"},
                                     {"w3_max_connections", "-5"},
                                     {"w3_server_header", "two\nlines"}}) {
        // The sample has HTTP/2 off. A valid "yes" travels with the bad value, so unchanged rows
        // prove that nothing is applied until every value has passed.
        const Backup backup = backupOf("w3_runHTTP2", "yes");
        backup.set(key, value);
        EXPECT_EQ(backup.importRoutine("connectivity"), -1) << value;
        EXPECT_EQ(liveRows(), before) << value;
    }
}

TEST_F(W3Setting, AnEmptyMaximumAndAnInexactYesAreOff) {
    // An empty maximum means no limit of one's own and is accepted, whereas "0" is refused. Only
    // the exact text "yes" turns a switch on, so "Yes" is off.
    const Backup backup = backupOf("w3_max_connections", "");
    backup.set("w3_reuse_port", "Yes");
    EXPECT_THAT(backup.listRoutine("connectivity").lines, testing::Each(testing::EndsWith("=common:disabled")));
    ASSERT_EQ(backup.importRoutine("connectivity"), 0);
    EXPECT_THAT(liveRows(), testing::IsSupersetOf({"w3_max_connections=", "w3_reuse_port=no"}));
}

TEST_F(W3Setting, ACallerMayAskForTheManagementPorts) {
    // An empty value changes nothing. 71536 is 65536 + 6000 and would become port 6000 if it were
    // cut to 16 bits, so it must be refused. Digits followed by other text are read up to that
    // text. The appliance is not reset between cases, so those that expect 5000 have to come
    // before the first 6000.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"", 0, "5000"},    {"445", -1, "5000"},    {"71536", -1, "5000"},
        {"-1", -1, "5000"}, {"6000abc", 0, "6000"}, {"6000", 0, "6000"},
    };
    for (const auto& [value, result, port] : cases) {
        const Backup backup = backupOf("w3_admin_port", value);
        EXPECT_EQ(QORVConfbkpW3SettingImport(QORVW3ConfStore::kNotRestored, backup.open().get()), result) << value;
        EXPECT_THAT(liveRows("w3_admin_port"), ElementsAre(std::string("w3_admin_port=") + port)) << value;
    }
}

TEST_F(W3Setting, ANullCellInAnyRowFailsWithoutShowingTheValue) {
    const Backup backup = backupOf("w3_runsyshsts", "no");
    // The broken row has nothing to do with this routine, yet it fails the whole read, so the good
    // row beside it is not applied either. The log may name the fault but not the value.
    backup.sql("insert into confbkp_config_tb values(NULL, 'Sesame')");
    EXPECT_EQ(backup.listRoutine("www_setting").result, kListError);
    EXPECT_EQ(backup.importRoutine("www_setting"), -1);
    EXPECT_THAT(liveRows(), Contains("w3_runsyshsts=yes"));
    EXPECT_THAT(systemLog(), testing::AllOf(HasSubstr("Got a bad key"), Not(HasSubstr("Sesame"))));
}

TEST_F(W3Setting, FailuresOfThePlatformAndTheDatabaseAreReported) {
    const Backup backup = Backup::ofRoutine("www_setting");
    for (const auto& [call, routine] : {std::pair{"HVN::Set", "www_setting"},
                                        {"HVN::SetEnableReusePort", "connectivity"},
                                        {"HVN::SetEnableCustomizedMaxConnections", "connectivity"},
                                        {"BRIKCINFOSetKeyValue", "external_access"}}) {
        // Each failure is lifted again before the next round, so every pair shows that its routine
        // reports that very call.
        failCall(call);
        EXPECT_EQ(backup.importRoutine(routine), -1) << call;
        releaseCall(call);
    }
    EXPECT_FALSE(QORVW3ConfStore("any_table").ToCmd(nullptr));
    // A missing table is a failure both ways and must not pass for a backup without rows, which
    // imports with success.
    backup.sql("drop table confbkp_config_tb");
    EXPECT_EQ(backup.exportRoutine("www_setting"), -1);
    EXPECT_EQ(backup.importRoutine("www_setting"), -1);
}

}  // namespace
