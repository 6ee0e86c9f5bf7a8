/*
 * Takes the dynamic DNS configuration through export and import and compares what lands on the
 * appliance: two files byte for byte, their modes, two units and one system setting. A test makes
 * a Backup from the present appliance, or an empty one that it fills by hand, then alters the
 * appliance and imports. An import carries on after a failed step, so the failure tests check both
 * the -1 and what the other steps left behind. The last two tests call the read, write and query
 * helpers directly.
 */
#include <filesystem>

#include <qorv/keyfile.h>
#include <qorv/systemd.h>
#include <standin/online.h>

#include <qorvconf-backup/service/ddns.h>

#include "support/backup.h"

namespace fs = std::filesystem;

namespace {

using Ddns = OnSampleAppliance;

constexpr char kRecords[] = "/etc/ddns.conf";
constexpr char kProviders[] = "/etc/ddns_provider.conf";

// The daemon, its heartbeat and the system setting.
std::string switches() {
    // The order is ddnsd, heartbeatd, ddns_update, so "0 1 yes" means that ddnsd alone is off.
    return std::to_string(QORVSystemdEnableStatusGet("ddnsd")) + ' ' +
           std::to_string(QORVSystemdEnableStatusGet("heartbeatd")) + ' ' + keyOf(kSystemSettings, "ddns_update");
}

TEST_F(Ddns, GoesOutAndComesBackByteForByte) {
    // A byte that is not UTF-8, a percent sign, a carriage return and a missing last line feed
    // would each reveal a conversion or a formatted write on the way.
    standin::appendToFile(kProviders, "# caf\xe9 %s\r\nno line feed");
    const Backup backup = Backup::ofRoutine("ddns");
    EXPECT_THAT(backup.settings("DDNS_"),
                ElementsAre("DDNS_conf=" + contentOf(kRecords), "DDNS_provider=" + contentOf(kProviders)));
    EXPECT_EQ(backup.listRoutine("ddns").result, kListPresent);

    becomeFactoryAppliance();
    // With the file gone, the mode 0600 checked below has to come from the import and not from a
    // file already in place.
    fs::remove(kRecords);
    ASSERT_EQ(backup.importRoutine("ddns"), 0);
    EXPECT_EQ(Backup::ofRoutine("ddns").settings("DDNS_"), backup.settings("DDNS_"));
    EXPECT_EQ(switches(), "1 1 yes");
    EXPECT_EQ(modeOf(kRecords), 0600);
    EXPECT_EQ(modeOf(kProviders), 0644);
}

TEST_F(Ddns, AFileWithANulByteComesBackWhole) {
    // Whatever follows the NUL byte is lost as soon as the value is handled as a C string without
    // its length.
    const std::string records = contentOf(kRecords) + '\0' + "[after]\nprovider=Example\n";
    writeFile(kRecords, records);
    const Backup backup = Backup::ofRoutine("ddns");
    becomeFactoryAppliance();
    ASSERT_EQ(backup.importRoutine("ddns"), 0);
    EXPECT_EQ(contentOf(kRecords), records);
}

TEST_F(Ddns, AMissingFileIsLeftOutAndAnEmptyOneIsNot) {
    fs::remove(kProviders);
    writeFile(kRecords, "");
    const Backup backup = Backup::ofRoutine("ddns");
    EXPECT_THAT(backup.settings("DDNS_"), ElementsAre("DDNS_conf="));
    EXPECT_THAT(systemLog(), testing::ContainsRegex("service/ddns:[0-9]+ Config does not exist: /etc/ddns_provider"));

    // Both files have content again, so the import has to empty the one whose row is empty and
    // leave alone the one that has no row.
    becomeSampleAppliance();
    ASSERT_EQ(backup.importRoutine("ddns"), 0);
    EXPECT_EQ(contentOf(kRecords), "");
    EXPECT_THAT(contentOf(kProviders), HasSubstr("[Example]"));
    // An empty records file holds no enabled record, so both units and the setting end up off.
    EXPECT_EQ(switches(), "0 0 no");
}

TEST_F(Ddns, ABackupWithoutItsRowsIsNeitherOfferedNorRestored) {
    const Backup backup = Backup::withoutRows();
    EXPECT_EQ(backup.listRoutine("ddns").result, kListAbsent);
    EXPECT_EQ(backup.importRoutine("ddns"), 0);
    EXPECT_THAT(callsOf({"QORVSystemdEnable", "QORVSystemdDisable", "BRIKCINFOSetKeyValue"}), IsEmpty());
}

TEST_F(Ddns, TheMakersRecordsNeedAnOnlineAccount) {
    const Backup backup = Backup::withoutRows();
    backup.set("DDNS_conf", "[home]\nprovider=Tallwick\nenable=yes\n");
    ASSERT_EQ(backup.importRoutine("ddns"), 0);
    EXPECT_EQ(switches(), "1 0 yes");

    // The same rows are imported again. The import still succeeds, but it rewrites the record to
    // enable=no, and the switches follow the rewritten record.
    standin::logOutOnline();
    ASSERT_EQ(backup.importRoutine("ddns"), 0);
    EXPECT_EQ(keyOf(kRecords, "enable"), "no");
    EXPECT_EQ(switches(), "0 0 no");
}

TEST_F(Ddns, AFailureOfAUnitOrToolFailsTheImportAfterTheOtherSteps) {
    const Backup backup = Backup::ofRoutine("ddns");
    becomeFactoryAppliance();
    failCall("BRIKCExecl");
    // Only the enabling of ddnsd fails, so heartbeatd and the setting must still be switched on.
    failCall("QORVSystemdEnable", {.argument = "ddnsd"});
    EXPECT_EQ(backup.importRoutine("ddns"), -1);
    EXPECT_EQ(switches(), "0 1 yes");
    EXPECT_THAT(systemLog(), testing::ContainsRegex("failed to turn off Tallwick DDNS.*Failed to enable ddns service"));
    releaseCall("BRIKCExecl");
    releaseCall("QORVSystemdEnable");

    for (const char* call : {"BRIKCINFOSetKeyValue", "QORVDDNSIsServiceEnable", "QORVDDNSIsHeartbeatEnable"}) {
        becomeFactoryAppliance();
        // The call fails once and works afterwards, so a later success must not hide the earlier
        // failure.
        failCall(call, {.times = 1});
        EXPECT_EQ(backup.importRoutine("ddns"), -1) << call;
        EXPECT_THAT(contentOf(kRecords), HasSubstr("[office]")) << call;
    }
}

TEST_F(Ddns, AFileThatCannotBeRestoredFailsTheImportAfterTheOtherSteps) {
    const Backup backup = Backup::ofRoutine("ddns");
    becomeFactoryAppliance();
    fs::remove(kProviders);
    // A folder under the file's name makes the write fail, while the records file beside it can
    // still be restored.
    fs::create_directory(kProviders);
    EXPECT_EQ(backup.importRoutine("ddns"), -1);
    EXPECT_EQ(switches(), "1 1 yes");

    fs::remove(kProviders);
    // The NULL row fails the import, yet [office] from the import above stays in the records file,
    // and the providers file, free to be written again, comes back.
    backup.sql("update confbkp_config_tb set value = NULL where key = 'DDNS_conf'");
    EXPECT_EQ(backup.importRoutine("ddns"), -1);
    EXPECT_THAT(contentOf(kRecords), HasSubstr("[office]"));
    EXPECT_THAT(contentOf(kProviders), HasSubstr("[Example]"));

    backup.sql("drop table confbkp_config_tb");
    EXPECT_EQ(backup.importRoutine("ddns"), -1);
    EXPECT_EQ(backup.exportRoutine("ddns"), -1);
    EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
}

TEST_F(Ddns, AFailedWriteLeavesTheOldFile) {
    const std::string folder = newFolder();
    const SmallDisk disk(folder, 64);
    writeFile(folder + "/conf", "old");
    disk.fill();
    EXPECT_FALSE(QORVConfbkpDDNSWriteFile(folder + "/conf", "new"));

    std::string text;
    EXPECT_TRUE(QORVConfbkpDDNSReadFile(folder + "/conf", text));
    EXPECT_EQ(text, "old");
    // No partly written or temporary file may stay behind next to the old one.
    EXPECT_THAT(namesIn(folder), ElementsAre("conf", "filler"));
}

TEST_F(Ddns, OfSeveralRowsTheLastOneWins) {
    const Backup backup = Backup::withoutRows();
    backup.sql("insert into confbkp_config_tb values('DDNS_conf', 'first'), ('DDNS_conf', 'last')");
    std::string text;
    EXPECT_TRUE(QORVConfbkpDDNSQuery(backup.open().get(), "DDNS_conf", text));
    // The two failing queries must leave the text as the first one set it, which the last check
    // confirms.
    EXPECT_FALSE(QORVConfbkpDDNSQuery(backup.open().get(), "DDNS_provider", text));
    EXPECT_FALSE(QORVConfbkpDDNSQuery(nullptr, "DDNS_conf", text));
    EXPECT_EQ(text, "last");
}

}  // namespace
