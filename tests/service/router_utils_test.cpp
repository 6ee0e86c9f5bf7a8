/*
 * Tests the helpers that carry a given set of keys between a key file and a backup table, and
 * those that stamp the table with a version and check it. The fixture sets up a factory appliance,
 * and outcomes are read back from the file, the backup's rows, the log and the events.
 */
#include <qorv/keyfile.h>

#include <qorvconf-backup/service/router_utils.h>

#include "support/backup.h"

namespace {

using RouterUtils = OnFactoryAppliance;

constexpr char kTable[] = "confbkp_config_tb";
constexpr char kFile[] = "/etc/some.conf";
constexpr const char* kKeys[] = {"long", "missing", "quoted"};

TEST_F(RouterUtils, EveryKeyGetsARowWithItsWholeValueOrNoneDoes) {
    // Covers a value longer than 4096 bytes, an apostrophe that would end a text pasted into SQL,
    // and a last line without a newline.
    writeFile(kFile, "quoted=\"it's\"\nother=1\nlong=" + std::string(5000, 'x'));
    for (const int allowEmpty : {1, 0}) {
        const Backup backup = Backup::withoutRows();
        ASSERT_EQ(QORVConfbkpExportKey(backup.open().get(), kTable, kFile, kKeys, 3, allowEmpty), 0);
        EXPECT_THAT(backup.settings(""), ElementsAre("long=" + std::string(5000, 'x'), "missing=", "quoted=it's"));
        EXPECT_EQ(systemLog().find("Key not exist or empty string, key=missing") == std::string::npos, allowEmpty);
    }

    const Backup backup = Backup::withoutRows();
    EXPECT_EQ(QORVConfbkpExportKey(backup.open().get(), "no_such_table", kFile, kKeys, 3, 1), -1);
    // quoted is the last key, so long and missing come before the failure; no row of theirs may be
    // left behind.
    failCall("BRIKCFileGetKeyValue", {.argument = "quoted"});
    EXPECT_EQ(QORVConfbkpExportKey(backup.open().get(), kTable, kFile, kKeys, 3, 1), -1);
    EXPECT_THAT(backup.settings(""), IsEmpty());
}

TEST_F(RouterUtils, OnlyAKeyOfTheSetIsStored) {
    // 0 means that the key is not of this set: lon is just the start of long, a count of 2 leaves
    // quoted out, and -1 is taken as an empty set.
    EXPECT_EQ(QORVConfbkpImportKey(kFile, "lon", "1", kKeys, 3), 0);
    EXPECT_EQ(QORVConfbkpImportKey(kFile, "quoted", "1", kKeys, 2), 0);
    EXPECT_EQ(QORVConfbkpImportKey(kFile, "long", "1", kKeys, -1), 0);
    EXPECT_EQ(modeOf(kFile), -1);

    EXPECT_EQ(QORVConfbkpImportKey(kFile, "long", "in the file", kKeys, 3), 1);
    EXPECT_EQ(QORVConfbkpImportKey(nullptr, "long", "in the system", kKeys, 3), 1);
    EXPECT_EQ(contentOf(kFile), "long=\"in the file\"\n");
    EXPECT_EQ(keyOf(kSystemSettings, "long"), "in the system");

    failCall("BRIKCFileSetKeyValue");
    EXPECT_EQ(QORVConfbkpImportKey(kFile, "long", "Sesame", kKeys, 3), -1);
    EXPECT_THAT(systemLog(), HasSubstr("Fail to set key=long & value=(hidden)"));
}

TEST_F(RouterUtils, OnlyAnotherVersionIsShownToTheAdministrator) {
    // A single row with another version or NULL raises the event; two rows, none or no table fail
    // without one.
    const struct {
        const char* damage;
        int result;
        Texts events;
    } cases[] = {
        {"", 0, {}},
        {"update confbkp_config_tb set value = '2'", -1, {"3 0x12100146 [Some module]"}},
        {"update confbkp_config_tb set value = NULL", -1, {"3 0x12100146 [Some module]"}},
        {"insert into confbkp_config_tb select * from confbkp_config_tb", -1, {}},
        {"delete from confbkp_config_tb", -1, {}},
        {"drop table confbkp_config_tb", -1, {}},
    };
    for (const auto& [damage, result, raised] : cases) {
        const Backup backup = Backup::withoutRows();
        ASSERT_EQ(QORVConfbkpSetVersion(backup.open().get(), kTable, 1), 0);
        ASSERT_THAT(backup.settings(""), ElementsAre("CONFBKP_VERSION=1"));
        backup.sql(damage);
        standin::startJournal();
        EXPECT_EQ(QORVConfbkpCheckVersion(backup.open().get(), kTable, 1, "Some module"), result) << damage;
        EXPECT_EQ(events(), raised) << damage;
    }
}

}  // namespace
