/*
 * Checks that time, language and date format settings go out as REGION_ rows and come back through
 * the platform's setters. A test exports or builds the rows, imports them, and then exports again
 * to see what is live. The settings are restored independently, so one that fails gives -1 while
 * the others still apply; the NTP rows are the exception and stand or fall together.
 */
#include <qorv/keyfile.h>

#include "support/backup.h"

namespace {

using Region = OnSampleAppliance;
using testing::IsSupersetOf;

// Reads the live state by way of a fresh export, so a fault that is still armed on a getter would
// spoil it.
Texts liveRows(const std::string& prefix = "REGION_") {
    return Backup::ofRoutine("region").settings(prefix);
}

TEST_F(Region, GoesOutIsOfferedAndComesBack) {
    const Backup backup = Backup::ofRoutine("region");
    EXPECT_THAT(backup.settings("REGION_"),
                ElementsAre("REGION_ntp_enable=ntp", "REGION_ntp_run_server=yes", "REGION_ntp_server=ntp.example.org",
                            "REGION_timezone=Europe/Amsterdam", "REGION_lang_language=nld", "REGION_lang_maillang=ger",
                            "REGION_lang_codepage=nld",
                            R"(REGION_date_time_format={"date_format":"d/m/Y","time_format":"H:i"})"));
    const Listing listing = backup.listRoutine("region");
    EXPECT_EQ(listing.result, kListPresent);
    EXPECT_THAT(listing.lines, IsEmpty());

    becomeFactoryAppliance();
    ASSERT_EQ(backup.importRoutine("region"), 0);
    // The order is part of the check: zone, language, mail language, code page, and the NTP
    // settings last.
    EXPECT_THAT(
        callsOf({"QORVZoneSet", "BRIKCINFOSetKeyValue", "BRIKCCodePageSet", "QORVNtpSetConfig"}),
        ElementsAre("QORVZoneSet(Europe/Amsterdam)", "BRIKCINFOSetKeyValue(language)", "BRIKCINFOSetKeyValue(maillang)",
                    "BRIKCCodePageSet(1, nld)", "QORVNtpSetConfig(1, 1, ntp.example.org)"));
    EXPECT_EQ(liveRows(), backup.settings("REGION_"));
}

TEST_F(Region, ASettingThatIsNotSetIsLeftOutButOneThatCannotBeReadFails) {
    // A key that does not exist is simply left out of the rows, unlike a getter that fails, which
    // fails the export.
    BRIKCINFORemoveKey("codepage");
    EXPECT_THAT(liveRows("REGION_lang"), ElementsAre("REGION_lang_language=nld", "REGION_lang_maillang=ger"));
    for (const char* call : {"QORVNtpGet", "QORVZoneGet", "APIRunner::Exec"}) {
        failCall(call, {.times = 1});
        EXPECT_EQ(Backup::withoutRows().exportRoutine("region"), -1) << call;
    }
}

TEST_F(Region, WhatCannotBeRestoredIsSkippedAndFails) {
    const Backup backup = Backup::withoutRows();
    // The path, the NULL and the broken JSON are skipped and the live values stay, while the mail
    // language fre is still applied. The words are matched exactly, so NTP counts as manual and
    // true as no.
    backup.sql(R"(insert into confbkp_config_tb values
        ('REGION_timezone', '../../etc/shadow'), ('REGION_lang_language', NULL), ('REGION_date_time_format', '{'),
        ('REGION_lang_maillang', 'fre'), ('REGION_ntp_enable', 'NTP'), ('REGION_ntp_run_server', 'true'))");
    // A server name keeps 63 characters at most, so 70 are cut to 63.
    backup.set("REGION_ntp_server", std::string(70, 'x'));
    ASSERT_EQ(backup.importRoutine("region"), -1);
    EXPECT_THAT(liveRows(), ElementsAre("REGION_ntp_enable=manual", "REGION_ntp_run_server=no",
                                        "REGION_ntp_server=" + std::string(63, 'x'), "REGION_timezone=Europe/Amsterdam",
                                        "REGION_lang_language=nld", "REGION_lang_maillang=fre",
                                        "REGION_lang_codepage=nld", HasSubstr("d/m/Y")));
    EXPECT_THAT(systemLog(), testing::AllOf(HasSubstr("Failed to QORVZoneSet"), HasSubstr("Got a bad key"),
                                            HasSubstr("Failed to read json from strValue")));
}

// A language is one that this system has; any other fails the service, and the live one stays.
TEST_F(Region, ALanguageThatIsNoPlainNameIsRefused) {
    const Backup backup = Backup::ofRoutine("region");
    for (const char* language : {"../../QZL", "..", "nld/../x", "enu\n", "-x"}) {
        backup.set("REGION_lang_language", language);
        backup.set("REGION_lang_maillang", language);
        // This valid zone shows that a refused language does not stop the other settings.
        backup.set("REGION_timezone", "Europe/Paris");
        EXPECT_EQ(backup.importRoutine("region"), -1) << language;
        EXPECT_THAT(liveRows(), IsSupersetOf({"REGION_lang_language=nld", "REGION_lang_maillang=ger",
                                              "REGION_timezone=Europe/Paris"}))
            << language;
    }
    EXPECT_THAT(systemLog(), HasSubstr("The maillang in the backup is not a plain name"));

    backup.set("REGION_lang_language", "def");
    backup.set("REGION_lang_maillang", "vie");
    EXPECT_EQ(backup.importRoutine("region"), 0);
    EXPECT_THAT(liveRows(), IsSupersetOf({"REGION_lang_language=def", "REGION_lang_maillang=vie"}));
}

TEST_F(Region, MissingRowsChangeNothingAndAPartOfTheTimeSettingsFails) {
    const Texts before = liveRows();
    const Backup backup = Backup::withoutRows();
    EXPECT_EQ(backup.listRoutine("region").result, kListAbsent);
    EXPECT_EQ(backup.importRoutine("region"), 0);

    // With only two of the three NTP rows, the import fails and sets neither of them, so no
    // half-restored time configuration results.
    backup.set("REGION_ntp_enable", "manual");
    backup.set("REGION_ntp_server", "other.example.org");
    EXPECT_EQ(backup.importRoutine("region"), -1);
    EXPECT_THAT(systemLog(), HasSubstr("Key not found: REGION_ntp_run_server"));
    EXPECT_EQ(liveRows(), before);
}

// The rows whose key begins with the prefix are the factory's, the others the backup's.
Texts mixed(const Texts& backup, const Texts& factory, const std::string& prefix) {
    Texts rows;
    for (const Texts* source : {&backup, &factory}) {
        for (const std::string& row : *source) {
            // The comparison is true for a factory row with the prefix and for a backup row
            // without it. For REGION_ntp_ that takes three rows from the factory and the rest from
            // the backup.
            if (row.starts_with(prefix) == (source == &factory)) {
                rows.push_back(row);
            }
        }
    }
    std::ranges::sort(rows);
    return rows;
}

TEST_F(Region, ASetterThatFailsFailsTheRestoreAndTheOthersStillRun) {
    const Backup backup = Backup::ofRoutine("region");
    becomeFactoryAppliance();
    const Texts factory = liveRows();
    // Each pair names a setter and the beginning of the rows that stay at the factory's values
    // when it fails.
    const std::pair<const char*, const char*> cases[] = {
        {"QORVZoneSet", "REGION_timezone"},           {"BRIKCINFOSetKeyValue", "REGION_lang_language"},
        {"BRIKCCodePageSet", "REGION_lang_codepage"}, {"APIRunner::Exec", "REGION_date_time_format"},
        {"QORVNtpSetConfig", "REGION_ntp_"},
    };
    for (const auto& [call, kept] : cases) {
        becomeFactoryAppliance();
        // One fault is enough and must be used up by the import, because liveRows() needs
        // APIRunner::Exec as well. For BRIKCINFOSetKeyValue it hits the language, and the mail
        // language set next still succeeds.
        failCall(call, {.times = 1});
        EXPECT_EQ(backup.importRoutine("region"), -1) << call;
        Texts live = liveRows();
        // Exported rows come in the order of the export, so they are sorted to match what mixed()
        // returns.
        std::ranges::sort(live);
        EXPECT_EQ(live, mixed(backup.settings("REGION_"), factory, kept)) << call;
    }
}

TEST_F(Region, ADamagedTableFails) {
    const Backup backup = Backup::ofRoutine("region");
    // Without the column the table is there but cannot be read, which must fail and not pass for a
    // backup without rows.
    backup.sql("alter table confbkp_config_tb drop column value");
    EXPECT_EQ(backup.importRoutine("region"), -1);
    backup.sql("drop table confbkp_config_tb");
    EXPECT_EQ(backup.importRoutine("region"), -1);
    EXPECT_EQ(backup.exportRoutine("region"), -1);
    EXPECT_EQ(backup.listRoutine("region").result, kListError);
}

}  // namespace
