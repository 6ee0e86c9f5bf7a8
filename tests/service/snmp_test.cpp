/*
 * Checks how the "snmp" routine exports, lists and restores its settings. Most tests take a backup
 * of the sample appliance, change either the backup's rows or the appliance, import, and then
 * compare the two configuration files, the exported rows and the system log. The appliance's state
 * is read back through a new export, so the import checks lean on the export's parser as well.
 * Where SNMP is on, the live file is the source of the export; where it is off, the saved file is.
 */
#include <sys/stat.h>

#include <filesystem>

#include <qorv/keyfile.h>

#include <qorvconf-backup/service/snmp.h>

#include "support/backup.h"

namespace {

using Snmp = OnSampleAppliance;

const std::string kLive = "/etc/snmp/snmpd.conf";
// With SNMP on, both files get the same text. With SNMP off, this one alone keeps the user's
// settings.
const std::string kSaved = kLive + ".bak";
// The import writes these lines even when a backup has no settings. The community in the first
// line is bound to localhost and does not come out as SNMP_V1V2cRocommunity, so parser tests can
// put this text in front of their own lines without adding a row.
const std::string kFixed = "rocommunity plek localhost\nincludeDir /etc/snmp/config.d\n";

// Reads the appliance's present settings by exporting them into a new backup.
Texts exportedRows() {
    return Backup::ofRoutine("snmp").settings("SNMP_");
}

TEST_F(Snmp, GoesOutIsListedAndComesBack) {
    const std::string configuration = contentOf(kLive);
    const Backup backup = Backup::ofRoutine("snmp");
    EXPECT_THAT(backup.settings("SNMP_"),
                ElementsAre("SNMP_isEnableSNMP=1", "SNMP_V1V2cRocommunity=SesameCommunity", "SNMP_V3Account=monitor",
                            "SNMP_V3AuthType=SHA", "SNMP_V3Password=SesamePassword", "SNMP_V3PrivacyType=AES",
                            "SNMP_V3PrivacyKey=SesamePrivacy", "SNMP_Nname=sample-nas",
                            "SNMP_Location=Rack 4, second floor", "SNMP_Contact=Alice O'Neil <alice@example.com>"));
    // The list tells only that a community and an account are set; the community, the password and
    // the privacy key do not appear in it.
    EXPECT_THAT(backup.listRoutine("snmp").lines,
                ElementsAre("snmp:snmp_enable=common:enabled", "snmp:snmp_desc_v1_v2c=common:enabled",
                            "snmp:snmp_desc_v3=common:enabled", "common:username=monitor", "snmp:snmp_protocol=SHA",
                            "snmp:snmp_privacy_protocol=AES", "snmp:snmp_sysName=sample-nas",
                            "snmp:snmp_sysLocation=Rack 4, second floor",
                            "snmp:snmp_sysContact=Alice O'Neil <alice@example.com>"));

    becomeFactoryAppliance();
    // In the factory state the account, name, location and contact rows are missing, so the
    // equality checked at the end can come only from the import.
    ASSERT_THAT(exportedRows(), ElementsAre("SNMP_isEnableSNMP=0", "SNMP_V1V2cRocommunity="));
    // The import must keep the mode it finds on the live file, while the saved copy, which holds
    // the same passwords, must end up readable by its owner alone.
    chmod(kLive.c_str(), 0640);
    ASSERT_EQ(backup.importRoutine("snmp"), 0);
    EXPECT_EQ(contentOf(kLive), configuration);
    EXPECT_EQ(contentOf(kSaved), configuration);
    EXPECT_EQ(modeOf(kLive), 0640);
    EXPECT_EQ(modeOf(kSaved), 0600);
    // One lock and one unlock cover the writing of both files.
    EXPECT_THAT(callsOf({"BRIKCFileLock", "BRIKCFileUnlock"}),
                ElementsAre("BRIKCFileLock(8198)", "BRIKCFileUnlock(8192)"));
    EXPECT_EQ(exportedRows(), backup.settings("SNMP_"));
}

TEST_F(Snmp, WhileItIsOffOnlyTheSavedFileHoldsTheSettings) {
    const Backup backup = Backup::ofRoutine("snmp");
    // Turning SNMP off cuts the live file down to the fixed lines, yet the export still finds
    // every setting in the saved file. The rows are compared without their order, so it does not
    // matter where set() leaves the changed one.
    backup.set("SNMP_isEnableSNMP", "0");
    EXPECT_THAT(backup.listRoutine("snmp").lines, ElementsAre("snmp:snmp_enable=common:disabled"));
    ASSERT_EQ(backup.importRoutine("snmp"), 0);
    EXPECT_EQ(contentOf(kLive), kFixed);
    EXPECT_THAT(exportedRows(), testing::UnorderedElementsAreArray(backup.settings("SNMP_")));

    // A backup without rows is not an error here: it ends with SNMP off and with the old settings
    // gone from the saved file too.
    ASSERT_EQ(Backup::withoutRows().importRoutine("snmp"), 0);
    EXPECT_EQ(keyOf(kSystemSettings, "runsnmpd"), "no");
    EXPECT_EQ(contentOf(kSaved), kFixed);
}

TEST_F(Snmp, TheExportReadsOnlyTheLinesItKnows) {
    // A keyword counts only when it matches in full and a value follows, so "sysNames x" and a
    // bare "sysName" give no row. The later of two sysName lines wins, and its value starts right
    // after one blank, which keeps the second blank in " new one". The createuser line is split at
    // runs of blanks and tabs, and privacy words that are not there become empty rows.
    const std::pair<std::string, Texts> cases[] = {
        {"# sysName x\nsysName\nsysNames x\nrocommunity6 x\nrouser x\ncreateuser two words\n", {}},
        {"sysName old\nsysName  new one", {"SNMP_Nname= new one"}},
        {"createuser  bob\tMD5 secret\n",
         {"SNMP_V3Account=bob", "SNMP_V3AuthType=MD5", "SNMP_V3Password=secret",
          "SNMP_V3PrivacyType=", "SNMP_V3PrivacyKey="}},
    };
    // The pair is copied because the row for the enabled state, the same in each case, is put in
    // front of the expected ones.
    for (auto [lines, rows] : cases) {
        writeFile(kLive, kFixed + lines);
        rows.insert(rows.begin(), "SNMP_isEnableSNMP=1");
        EXPECT_EQ(exportedRows(), rows) << lines;
    }
}

// One long value must not stop every backup; the daemon's limit fails SNMP's restore alone.
TEST_F(Snmp, AValueLongerThanTheDaemonTakesGoesOutAndFailsOnlyItsRestore) {
    const std::string location(1100, 'x');
    writeFile(kLive, kFixed + "sysLocation " + location + "\n");
    const Backup backup = Backup::ofThisAppliance();
    EXPECT_THAT(backup.settings("SNMP_Location"), ElementsAre("SNMP_Location=" + location));

    becomeFactoryAppliance();
    // FTP is restored along with SNMP to show that the failure of one service does not spread to
    // the other.
    const RestoreOutcome outcome = restore(backup.archive(), {.services = {"snmp", "ftp"}});
    EXPECT_THAT(outcome.failedServices, ElementsAre("snmp"));
    EXPECT_EQ(contentOf(kLive), kFixed);
    EXPECT_THAT(systemLog(), HasSubstr("Failed to Cannot write szLocation!"));
}

TEST_F(Snmp, TheImportTrimsValuesAndFillsInTheAuthenticationType) {
    const Backup backup = Backup::withoutRows();
    // No authentication type is given here, so the import has to choose one, MD5. It trims the
    // ends of a value but leaves blanks within it: "  a b " becomes "a b". The community is
    // written once for each of the two keywords, and the two blanks after "secret" stand before
    // the empty privacy type and key.
    backup.sql(R"(insert into confbkp_config_tb values
        ('SNMP_isEnableSNMP', '1'), ('SNMP_Nname', '  a b '), ('SNMP_V3Account', 'bob'), ('SNMP_V3Password', 'secret'),
        ('SNMP_V1V2cRocommunity', ' public '))");
    ASSERT_EQ(backup.importRoutine("snmp"), 0);
    EXPECT_EQ(contentOf(kLive), kFixed +
                                    "rocommunity public\nrocommunity6 public\ncreateuser bob MD5 secret  \n"
                                    "rouser bob\nsysName a b\n");
    // The list shows the name as it is stored, blanks included, and shows missing location and
    // contact rows as empty. The type that was filled in is listed like a given one.
    EXPECT_THAT(backup.listRoutine("snmp").lines,
                ElementsAre("snmp:snmp_enable=common:enabled", "snmp:snmp_desc_v1_v2c=common:enabled",
                            "snmp:snmp_desc_v3=common:enabled", "common:username=bob", "snmp:snmp_protocol=MD5",
                            "snmp:snmp_sysName=  a b ", "snmp:snmp_sysLocation=", "snmp:snmp_sysContact="));
}

TEST_F(Snmp, TheLocalCommunityIsASettingAndNoPartOfABackup) {
    // This system setting takes the place of the usual community in the first fixed line; the
    // export makes no row of it.
    BRIKCINFOSetKeyValue("snmp_local_community", "inner");
    ASSERT_EQ(Backup::withoutRows().importRoutine("snmp"), 0);
    EXPECT_THAT(contentOf(kLive), testing::StartsWith("rocommunity inner localhost\n"));
    EXPECT_THAT(exportedRows(), ElementsAre("SNMP_isEnableSNMP=0"));
}

TEST_F(Snmp, AValueThatWouldLeaveItsPlaceIsRefusedBeforeAnythingChanges) {
    const std::string configuration = contentOf(kLive);
    const std::pair<const char*, std::string> cases[] = {
        {"SNMP_V1V2cRocommunity", "Sesame\nextend sh /bin/sh"},
        {"SNMP_V1V2cRocommunity", "Sesame 10.0.0.0/8"},
        {"SNMP_Location", "here\rthere"},
        {"SNMP_Contact", std::string(1024, 'x')},
        {"SNMP_V3Account", "two words"},
        {"SNMP_V3Account", ""},
        {"SNMP_V3Password", "Sesame\topen"},
        {"SNMP_V3AuthType", "SHA-1024"},
        {"SNMP_V3PrivacyType", "A B"},
        {"SNMP_V3PrivacyType", ""},
        {"SNMP_V3PrivacyKey", "Sesame\nrwcommunity x"},
        {"SNMP_V3PrivacyKey", std::string(1024, 'x')},
    };
    for (const auto& [key, value] : cases) {
        const Backup backup = Backup::ofRoutine("snmp");
        // With SNMP off in the backup, an import that got under way would set runsnmpd to "no" and
        // shorten the live file. The checks below would see either. It also shows that values are
        // examined although SNMP is to be off.
        backup.set("SNMP_isEnableSNMP", "0");
        backup.set(key, value);
        EXPECT_EQ(backup.importRoutine("snmp"), -1) << key << '=' << value;
        ASSERT_EQ(keyOf(kSystemSettings, "runsnmpd"), "yes");
        ASSERT_EQ(contentOf(kLive), configuration);
        ASSERT_EQ(contentOf(kSaved), configuration);
    }
    // Several of the refused values contain this word, so the log must not quote them.
    EXPECT_THAT(systemLog(), Not(HasSubstr("Sesame")));
}

TEST_F(Snmp, AFileThatCannotBeReadOrReplacedIsAFailure) {
    for (const auto& [isOn, path] : {std::pair{"1", kLive}, {"0", kLive}, {"1", kSaved}, {"0", kSaved}}) {
        SCOPED_TRACE(isOn + path);
        becomeSampleAppliance();
        const Backup backup = Backup::ofRoutine("snmp");
        backup.set("SNMP_isEnableSNMP", isOn);
        std::filesystem::remove(path);
        // A folder in the file's place can be neither read nor replaced as a file, even by root.
        std::filesystem::create_directory(path);

        EXPECT_EQ(backup.importRoutine("snmp"), -1);
        // No temporary file may stay behind after a failure, and the lock must still be released.
        EXPECT_THAT(namesIn("/etc/snmp"), ElementsAre("config.d", "snmpd.conf", "snmpd.conf.bak"));
        EXPECT_THAT(callsOf({"BRIKCFileUnlock"}), testing::SizeIs(1));
        // The export reads the live file when SNMP is on and the saved one when it is off. For "0"
        // and the saved file both comparisons are false, hence equal, and the export fails; for
        // "1" and the saved file they differ, and it succeeds. The failed import has thus already
        // switched the run state to the backup's.
        const bool isReadByTheExport = (*isOn == '1') == (path == kLive);
        EXPECT_EQ(Backup::withoutRows().exportRoutine("snmp"), isReadByTheExport ? -1 : 0);
    }
}

TEST_F(Snmp, ARunStateThatCannotBeReadFailsTheExport) {
    // Only one read of the run state fails, so the second export shows that nothing lasting came
    // of it. Without the -1, the state might be recorded as off.
    failCall("BRIKCFileGetKeyValue", {.times = 1, .argument = "runsnmpd"});
    EXPECT_EQ(Backup::withoutRows().exportRoutine("snmp"), -1);
    EXPECT_THAT(Backup::ofRoutine("snmp").settings("SNMP_isEnableSNMP"), ElementsAre("SNMP_isEnableSNMP=1"));
}

TEST_F(Snmp, AFailureOfThePlatformLeavesTheFilesAlone) {
    const std::string configuration = contentOf(kLive);
    for (const char* call : {"BRIKCFileGetKeyValue", "BRIKCINFOSetKeyValue", "BRIKCFileLock"}) {
        const Backup backup = Backup::withoutRows();
        // The handle is opened before the failure is set, so the failing call hits the import and
        // not the opening. An import of this empty backup would otherwise cut the live file down
        // to the fixed lines.
        const Handle h = backup.open();
        failCall(call);
        EXPECT_EQ(QORVConfbkpSNMPImport(h.get()), -1) << call;
        releaseCall(call);
        EXPECT_EQ(contentOf(kLive), configuration) << call;
    }
}

}  // namespace
